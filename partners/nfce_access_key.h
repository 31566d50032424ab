// The NFC-e access key of the national NF-e/NFC-e layout, 44 digits:
//   state code (2) | emission YYMM (4) | registration number (14) | model "65" (2) | series (3) |
//   invoice number (9) | emission kind (1) | numeric code (8) | check digit (1)
// The numeric code sits at characters 36 to 43 (counting from 1): the back office stores it apart.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace zel_reference {

// The modulo-11 check digit over the first 43 digits: weights 2 to 9 from the right, repeating;
// the digit is 11 minus the remainder, and 0 when the remainder is 0 or 1.
int access_key_check_digit(const std::string& first_43_digits);

// The key for the argument list of gerarChaveAcessoNFCe: state code, registration number,
// series, invoice number, emission kind, numeric code (0: derived from the other fields, so the
// same invoice always gets the same key), emission date-time ("YYYY-MM-DDTHH:MM:SS"). Throws
// std::invalid_argument naming the argument that cannot make a valid key.
std::string nfce_access_key(const nlohmann::json& args);

}  // namespace zel_reference
