#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/text.h"

namespace zel {

// The platform's format settings, fixed once for the whole system. The logs and the rate texts of
// the system use a decimal comma; tests switch the separator to check that nothing depends on it.
struct FormatSettings {
  char decimal_separator = ',';
  char date_separator = '/';
  char time_separator = ':';
  std::string short_date = "dd/mm/yyyy";
  std::string long_time = "hh:nn:ss";
};

FormatSettings& format_settings();

// Sets the decimal separator for the lifetime of the object and restores the previous one.
class ScopedDecimalSeparator {
 public:
  explicit ScopedDecimalSeparator(char separator);
  ~ScopedDecimalSeparator();
  ScopedDecimalSeparator(const ScopedDecimalSeparator&) = delete;
  ScopedDecimalSeparator& operator=(const ScopedDecimalSeparator&) = delete;

 private:
  char previous_;
};

// The 15 significant decimal digits of a double, as the platform's float-to-text conversions see
// it: value = (negative ? -1 : 1) * 0.d1d2...d15 * 10^exponent. Zero has digits "0" and exponent 0.
// Every decimal decision of the system (truncation, rounding, formatting) is taken on these
// digits, so binary noise never flips a result.
struct DecimalDigits {
  bool negative = false;
  std::string digits;  // without trailing zeros; at least one digit
  int exponent = 0;
  static DecimalDigits of(double value);
};

// General float-to-text: up to 15 significant digits, shortest form, decimal separator from the
// settings, no thousands separator; scientific ("1E-5", "1,5E20") for very small or large values.
std::string FloatToStr(double value);
// Text-to-float honouring the decimal separator. Both ',' and '.' are taken as the decimal mark
// (the system has no thousands separator, so either reads unambiguously). Leading and trailing
// blanks are allowed. Throws ConversionError naming the text.
double StrToFloat(std::string_view text);
bool TryStrToFloat(std::string_view text, double& value);
int64_t StrToInt(std::string_view text);
bool TryStrToInt(std::string_view text, int64_t& value);

// FormatFloat with the patterns the system uses ("0.00", "###0.000", "###0.0000", "0"): the value
// is rounded half away from zero on its decimal digits to the pattern's decimals.
std::string FormatFloat(std::string_view pattern, double value);

// FormatDateTime with the tokens yyyy, yy, mm, dd, hh, nn, ss, zzz (any case; "mm" right after
// "hh" is minutes), '/' and ':' as the settings' separators, text in quotes kept.
std::string FormatDateTime(std::string_view pattern, DateTime value);
// Short date and long time; the time part is left out when it is midnight, as the platform does.
std::string DateTimeToStr(DateTime value);
std::string DateToStr(DateTime value);
std::string TimeToStr(DateTime value);
// Accepts "dd/mm/yyyy hh:nn:ss", "dd/mm/yyyy hh:nn", "dd/mm/yyyy" and ISO "yyyy-mm-dd",
// "yyyy-mm-ddThh:mm:ss[.fff]" or with a blank instead of "T". Throws ConversionError.
DateTime StrToDateTime(std::string_view text);
bool TryStrToDateTime(std::string_view text, DateTime& value);
// "YYYY-MM-DDTHH:MM:SS" (the JSON form) and "YYYY-MM-DD HH:MM:SS" (the SQLite column form).
std::string IsoDateTime(DateTime value, char separator = 'T');

}  // namespace zel
