/*
 * Converts values to and from the text the drivers exchange with the engines: date-times, doubles,
 * and connection URLs for messages. parse_date_time_text reads back what date_time_text writes,
 * and also accepts a date alone, a 'T' separator and fractions of any length. url_without_password
 * removes the password from both the authority and the query.
 */
#include "db/value_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/text.h"

namespace zel::db {

std::string date_time_text(DateTime value) {
  const DateTime::Parts t = value.decode();
  char b[48];
  // Milliseconds are written only when nonzero, so a whole-second value keeps the 19-character
  // shape.
  if (t.millisecond != 0) {
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
  } else {
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
  }
  return b;
}

namespace {
// Reads exactly `count` decimal digits starting at `at`; it fails on short text or any non-digit.
bool digits(std::string_view s, size_t at, size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}
}  // namespace

std::optional<DateTime> parse_date_time_text(std::string_view s) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
  if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d)) {
    return std::nullopt;
  }
  if (s.size() > 10) {
    if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, h) || s[13] != ':' ||
        !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se)) {
      return std::nullopt;
    }
    if (s.size() > 19) {
      // A fraction of any length (PostgreSQL writes microseconds); kept to the millisecond.
      if (s[19] != '.' || s.size() == 20) return std::nullopt;
      // Each fraction digit weighs a tenth of the one before, starting at 100 ms, and integer
      // division makes the scale 0 after three digits: ".5" gives 500 and ".123456" gives 123,
      // truncated rather than rounded.
      int scale = 100;
      for (size_t i = 20; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        ms += (s[i] - '0') * scale;
        scale /= 10;
      }
    }
  }
  // The shape check still passes fields such as month 13, so range is checked here.
  if (!DateTime::valid(y, mo, d, h, mi, se, ms)) return std::nullopt;
  return DateTime::encode(y, mo, d, h, mi, se, ms);
}

std::string float_text(double value) {
  char b[40];
  // 17 significant digits are enough for any double to read back unchanged.
  std::snprintf(b, sizeof b, "%.17g", value);
  return b;
}

std::string url_without_password(const std::string& url) {
  std::string s = url;
  // user:password@ in the authority
  const size_t scheme = s.find("://");
  if (scheme != std::string::npos) {
    const size_t start = scheme + 3;
    const size_t end = std::min(s.find_first_of("/?#", start), s.size());
    const size_t at = s.find('@', start);
    if (at != std::string::npos && at < end) {
      const size_t colon = s.find(':', start);
      // Only a colon before the '@' separates the password, and the erase keeps the '@': "u:p@h"
      // becomes "u@h".
      if (colon != std::string::npos && colon < at) s.erase(colon, at - colon);
    }
  }
  // password=… among the query parameters
  const size_t question = s.find('?');
  if (question == std::string::npos) return s;
  std::string kept;
  for (const std::string& part : Split(s.substr(question + 1), '&')) {
    // rfind at 0 is a case-insensitive prefix test, and empty parts go too: "?a=1&&Password=x"
    // becomes "?a=1", and the '?' is dropped when nothing is kept.
    if (LowerCase(part).rfind("password=", 0) == 0 || part.empty()) continue;
    kept += (kept.empty() ? "" : "&") + part;
  }
  return s.substr(0, question) + (kept.empty() ? "" : "?" + kept);
}

}  // namespace zel::db
