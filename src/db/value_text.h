#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "core/variant.h"

namespace zel::db {

// How date-times travel as text between the drivers and the engines: "YYYY-MM-DD HH:MM:SS", with
// ".fff" only when there are milliseconds. It sorts and compares as text in the same order as the
// values, which SQLite relies on since it keeps date-times as text.
std::string date_time_text(DateTime value);
// Parses exactly that shape (a date alone is accepted too, for DATE columns); nullopt for any
// other text.
std::optional<DateTime> parse_date_time_text(std::string_view text);

// A number as text that reads back to the same double.
std::string float_text(double value);

// The URL with the password removed (user:password@ and password=…), for messages.
std::string url_without_password(const std::string& url);

}  // namespace zel::db
