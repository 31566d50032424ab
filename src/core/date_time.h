#pragma once

#include <compare>
#include <cstdint>

namespace zel {

// The platform's date-time value: days since 30 December 1899, the time of day as the fraction.
// Dates before that day are negative; the fraction is always the time of day (its absolute value).
class DateTime {
 public:
  struct Parts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
  };

  constexpr DateTime() = default;
  constexpr explicit DateTime(double days) : value_(days) {}

  static DateTime now();
  static DateTime today() { return now().date(); }
  // Throws ConversionError for a day or time that does not exist.
  static DateTime encode(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0, int millisecond = 0);
  static bool valid(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int millisecond = 0);

  double value() const { return value_; }
  Parts decode() const;
  DateTime date() const;
  DateTime time() const;
  // Drops the milliseconds, as values stored to the second compare equal to their source.
  DateTime whole_seconds() const;

  friend bool operator==(DateTime a, DateTime b) { return a.value_ == b.value_; }
  friend auto operator<=>(DateTime a, DateTime b) { return a.value_ <=> b.value_; }

 private:
  double value_ = 0;
};

// Days from 1899-12-30 of a civil date (proleptic Gregorian) and back.
int64_t days_from_civil(int year, int month, int day);
void civil_from_days(int64_t days, int& year, int& month, int& day);

}  // namespace zel
