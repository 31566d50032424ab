/*
 * Converts between civil dates and times and the platform's value, a double counting days from
 * 1899-12-30 whose fraction is the time of day. Calendar arithmetic uses integer day counts;
 * encode and decode add and split the time fraction around them. Before the epoch the fraction is
 * subtracted, so its magnitude is still the time of day. now() reads the machine's local clock
 * through a per-thread cache of the broken-down second.
 */
#include "core/date_time.h"

#include <chrono>
#include <ctime>
#include <cmath>
#include <string>

#include "core/error.h"

namespace zel {
namespace {

// Splitting a day's fraction into whole milliseconds relies on this constant.
constexpr double kMillisecondsPerDay = 86400000.0;
// Days between 1899-12-30 and 1970-01-01.
constexpr int64_t kUnixEpochOffset = 25569;

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The caller must pass a month from 1 to 12. valid() checks the month before it asks for the day
  // count.
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Howard Hinnant's days_from_civil, shifted to the platform's epoch.
int64_t days_from_civil(int y, int m, int d) {
  // Counts the year from March, so a leap day falls at the end of the counted year and needs no
  // special case.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The result is 0 for 1899-12-30. For 1970-01-01 Hinnant's count is 0, which becomes 25569 here.
  return era * 146097 + static_cast<int64_t>(doe) - 719468 + kUnixEpochOffset;
}

void civil_from_days(int64_t days, int& year, int& month, int& day) {
  // Moves the count back to Hinnant's Unix-based day numbers before splitting it into eras of 400
  // years.
  int64_t z = days - kUnixEpochOffset + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

bool DateTime::valid(int year, int month, int day, int hour, int minute, int second,
                     int millisecond) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
         minute < 60 && second >= 0 && second < 60 && millisecond >= 0 && millisecond < 1000;
}

DateTime DateTime::encode(int year, int month, int day, int hour, int minute, int second,
                          int millisecond) {
  if (!valid(year, month, day, hour, minute, second, millisecond)) {
    throw ConversionError("Invalid argument to date encode: " + std::to_string(year) + "-" +
                          std::to_string(month) + "-" + std::to_string(day) + " " +
                          std::to_string(hour) + ":" + std::to_string(minute) + ":" +
                          std::to_string(second));
  }
  const double days = static_cast<double>(days_from_civil(year, month, day));
  const double fraction =
      ((hour * 3600.0 + minute * 60.0 + second) * 1000.0 + millisecond) / kMillisecondsPerDay;
  // Before the epoch the fraction still counts forward within the day.
  return DateTime(days >= 0 ? days + fraction : days - fraction);
}

DateTime DateTime::now() {
  using namespace std::chrono;
  const auto since_epoch = system_clock::now().time_since_epoch();
  const int64_t ms = duration_cast<milliseconds>(since_epoch).count();
  // Local time of the machine: the logs and stamps are read by people in the store.
  // Log lines read the clock hundreds of times a second: the local time of a second is worked out
  // once.
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  // These values are cached per thread, so localtime_r runs only when the whole second changes and
  // threads never share the cached tm.
  thread_local std::time_t last_secs = -1;
  thread_local std::tm local{};
  if (secs != last_secs) {
    localtime_r(&secs, &local);
    last_secs = secs;
  }
  return encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec, static_cast<int>(ms % 1000));
}

DateTime::Parts DateTime::decode() const {
  // Far beyond any calendar (about 27 million years either way) a value has no date, and its
  // day count would not fit the arithmetic below.
  if (!(std::fabs(value_) < 1e10)) {
    throw ConversionError("Invalid date-time value " + std::to_string(value_));
  }
  Parts p;
  // The whole part is truncated toward zero and the fraction's absolute value is taken, which
  // matches how encode builds negative values.
  const double whole = std::trunc(value_);
  int64_t day_ms = std::llround(std::fabs(value_ - whole) * kMillisecondsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  // Rounding to the nearest millisecond can reach a full day, for example 0.99999999999. The
  // overflow carries into the next day, away from zero for negative values.
  if (day_ms >= static_cast<int64_t>(kMillisecondsPerDay)) {
    day_ms -= static_cast<int64_t>(kMillisecondsPerDay);
    days += value_ >= 0 ? 1 : -1;
  }
  civil_from_days(days, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(day_ms % 1000);
  int64_t secs = day_ms / 1000;
  p.second = static_cast<int>(secs % 60);
  p.minute = static_cast<int>((secs / 60) % 60);
  p.hour = static_cast<int>(secs / 3600);
  return p;
}

// Truncating toward zero keeps the day for negative values too: -1.25 gives -1.
DateTime DateTime::date() const { return DateTime(std::trunc(value_)); }

DateTime DateTime::time() const { return DateTime(std::fabs(value_ - std::trunc(value_))); }

// Decoding and encoding again at 0 milliseconds throws ConversionError for the same values that
// decode rejects.
DateTime DateTime::whole_seconds() const {
  Parts p = decode();
  return encode(p.year, p.month, p.day, p.hour, p.minute, p.second, 0);
}

}  // namespace zel
