#include "nfce_access_key.h"

#include <cstdint>
#include <stdexcept>

namespace zel_reference {

namespace {

constexpr const char* kEntry = "gerarChaveAcessoNFCe: ";

bool all_digits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

[[noreturn]] void refuse(const std::string& why) {
  throw std::invalid_argument(kEntry + why);
}

// A numeric field of the key, left-padded with zeros to its width. Texts (the back office keeps
// these as texts) and non-negative integers are accepted; surrounding blanks of a fixed-width
// column are ignored.
std::string digits_field(const nlohmann::json& value, const std::string& what, size_t width) {
  std::string text;
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0)) {
    text = std::to_string(value.get<int64_t>());
  } else if (value.is_string()) {
    text = value.get<std::string>();
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (text.empty()) refuse("the " + what + " is empty");
    if (!all_digits(text)) refuse("the " + what + " '" + text + "' must have only digits");
  } else {
    refuse("the " + what + " must be a text of digits, got " + value.dump());
  }
  if (text.size() > width) {
    refuse("the " + what + " '" + text + "' has more than " + std::to_string(width) + " digits");
  }
  return std::string(width - text.size(), '0') + text;
}

// "YYMM" of the emission date-time, sent as "YYYY-MM-DDTHH:MM:SS".
std::string year_month(const nlohmann::json& value) {
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  const bool shaped = text.size() >= 10 && text[4] == '-' && text[7] == '-' &&
                      all_digits(text.substr(0, 4)) && all_digits(text.substr(5, 2));
  const int month = shaped ? std::stoi(text.substr(5, 2)) : 0;
  if (!shaped || month < 1 || month > 12) {
    refuse("the emission date-time '" + text + "' is not a date-time \"YYYY-MM-DDTHH:MM:SS\"");
  }
  return text.substr(2, 2) + text.substr(5, 2);
}

// A numeric code for an invoice that came without one: a hash of the key's other fields, so
// that generating the key of one invoice twice gives the same key. The code must differ from the
// invoice number, which the layout forbids.
std::string derived_numeric_code(const std::string& first_35_digits, const std::string& invoice) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (char c : first_35_digits) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  uint64_t code = hash % 100000000ull;
  if (code == std::stoull(invoice)) code = (code + 1) % 100000000ull;
  const std::string digits = std::to_string(code);
  return std::string(8 - digits.size(), '0') + digits;
}

}  // namespace

int access_key_check_digit(const std::string& first_43_digits) {
  int sum = 0;
  int weight = 2;
  for (auto it = first_43_digits.rbegin(); it != first_43_digits.rend(); ++it) {
    sum += (*it - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  const int remainder = sum % 11;
  return remainder < 2 ? 0 : 11 - remainder;
}

std::string nfce_access_key(const nlohmann::json& args) {
  if (!args.is_array() || args.size() != 7) {
    refuse(
        "expected 7 arguments (state code, registration number, series, invoice number, "
        "emission kind, numeric code, emission date-time), got " +
        args.dump());
  }
  const std::string state = digits_field(args[0], "state code", 2);
  const std::string registration = digits_field(args[1], "registration number", 14);
  const std::string series = digits_field(args[2], "series", 3);
  const std::string invoice = digits_field(args[3], "invoice number", 9);
  const std::string kind = digits_field(args[4], "emission kind", 1);
  if (kind == "0") refuse("the emission kind must be 1 to 9, got 0");
  const std::string code = digits_field(args[5], "numeric code", 8);
  const std::string yymm = year_month(args[6]);

  const std::string first_35 = state + yymm + registration + "65" + series + invoice + kind;
  const std::string first_43 =
      first_35 + (code == "00000000" ? derived_numeric_code(first_35, invoice) : code);
  return first_43 + std::to_string(access_key_check_digit(first_43));
}

}  // namespace zel_reference
