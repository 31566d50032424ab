/*
 * These tests check the 44-digit NFC-e access key built by partner::gerarChaveAcessoNFCe. They
 * compare it with keys worked out by hand for each branch of the check digit, check the key
 * derived when the numeric code is 0, and check the errors for arguments that cannot form a key.
 * Each test loads a PartnerFolder before calling.
 */
#include <gtest/gtest.h>

#include "core/error.h"
#include "integrations/partner_calls.h"
#include "integrations/partner_folder.h"

namespace zel {
namespace {

using testing::PartnerFolder;

struct Invoice {
  const char* state;
  const char* registration;
  const char* series;
  const char* invoice;
  int64_t numeric_code;
  DateTime emission;
  // Worked out by hand: the 43 digits, their weighted sum's remainder modulo 11, the digit.
  const char* key;
  int remainder;
};

const Invoice kInvoices[] = {
    // Remainder 10: digit 11 - 10 = 1.
    {"35", "12345678000195", "1", "1234", 10000004, DateTime::encode(2024, 3, 5, 14, 7, 9),
     "35240312345678000195650010000012341100000041", 10},
    // Remainder 0: digit 0.
    {"43", "98765432000110", "123", "987654321", 10000009, DateTime::encode(2025, 12, 31, 23, 59),
     "43251298765432000110651239876543211100000090", 0},
    // Remainder 1: digit 0; a short registration number is left-padded to 14 digits.
    {"31", "191", "7", "42", 10000005, DateTime::encode(2020, 1, 1),
     "31200100000000000191650070000000421100000050", 1},
    // Remainder 2: digit 9, the largest.
    {"53", "11222333000181", "10", "100", 10000001, DateTime::encode(2023, 11, 30, 8),
     "53231111222333000181650100000001001100000019", 2},
    // An invoice number already padded by the caller keeps its value.
    {"35", "12345678000195", "001", "000001234", 10000002, DateTime::encode(2024, 3, 31),
     "35240312345678000195650010000012341100000025", 6},
};

// The emission kind is fixed at "1" for the table cases.
std::string key_of(const Invoice& c, const Variant& numeric_code) {
  return partner::gerarChaveAcessoNFCe(c.state, c.registration, c.series, c.invoice, "1",
                                       numeric_code, c.emission);
}

// The check digit as the national layout defines it, for keys whose numeric code the package
// chose itself.
bool check_digit_holds(const std::string& key) {
  // Weights run from 2 to 9 starting at the rightmost of the 43 digits and then repeat: index 42
  // gets 2, index 35 gets 9 and index 34 gets 2 again.
  int sum = 0;
  for (int i = 0; i < 43; ++i) sum += (key[i] - '0') * (2 + (42 - i) % 8);
  // A remainder of 0 or 1 gives digit 0, and any other gives 11 minus the remainder, so remainder
  // 2 gives 9.
  const int digit = sum % 11 < 2 ? 0 : 11 - sum % 11;
  return key.size() == 44 && key[43] - '0' == digit;
}

TEST(NfceAccessKey, LaysOutTheInvoiceAndItsCheckDigit) {
  PartnerFolder folder;
  folder.load();
  for (const Invoice& c : kInvoices) {
    SCOPED_TRACE(c.key);
    const std::string key = key_of(c, c.numeric_code);
    EXPECT_EQ(key, c.key) << "remainder " << c.remainder;
    // The back office cuts the numeric code out of characters 36 to 43.
    EXPECT_EQ(key.substr(35, 8), std::to_string(c.numeric_code));
    // Characters 21 and 22 hold the model, 65.
    EXPECT_EQ(key.substr(20, 2), "65");
  }
}

TEST(NfceAccessKey, WithoutANumericCodeTheSameInvoiceAlwaysGetsTheSameKey) {
  PartnerFolder folder;
  folder.load();
  const Invoice& first = kInvoices[0];
  // With a numeric code of 0, the function derives the code itself. Calling it twice shows the
  // derivation is deterministic.
  const std::string key = key_of(first, 0);
  EXPECT_EQ(key, key_of(first, 0));
  EXPECT_TRUE(check_digit_holds(key)) << key;
  // Only the numeric code and the check digit differ from the hand-worked key. The first 35
  // characters match.
  EXPECT_EQ(key.substr(0, 35), std::string(first.key).substr(0, 35));

  Invoice next = first;
  next.invoice = "1235";
  const std::string next_key = key_of(next, 0);
  EXPECT_TRUE(check_digit_holds(next_key)) << next_key;
  // A different invoice number gives a different derived code.
  EXPECT_NE(next_key.substr(35, 8), key.substr(35, 8));
  for (const Invoice& c : kInvoices) {
    const std::string derived = key_of(c, 0);
    EXPECT_TRUE(check_digit_holds(derived)) << derived;
    // The derived code is never eight zeros.
    EXPECT_NE(derived.substr(35, 8), std::string(9 - 1, '0'));
  }
}

TEST(NfceAccessKey, ArgumentsThatCannotMakeAKeyFailTheCall) {
  PartnerFolder folder;
  folder.load();
  struct Case {
    Variant state, registration, series, invoice, kind, code, emission;
    const char* message_part;
  };
  const DateTime when = DateTime::encode(2024, 3, 5);
  // Each case breaks one argument. The bad values are a punctuated, lettered or 15-digit
  // registration; a 4-digit or empty series; a 10-digit invoice; a lettered state; kind 0; a
  // 9-digit numeric code; and a date given as text or left unassigned.
  const std::vector<Case> cases = {
      {"35", "12.345.678/0001-95", "1", "1", "1", 0, when, "registration number"},
      {"35", "1234567800019A", "1", "1", "1", 0, when, "registration number"},
      {"35", "123456780001950", "1", "1", "1", 0, when, "registration number"},
      {"35", "12345678000195", "1000", "1", "1", 0, when, "series '1000' has more than 3"},
      {"35", "12345678000195", "", "1", "1", 0, when, "series is empty"},
      {"35", "12345678000195", "1", "1234567890", "1", 0, when, "invoice number"},
      {"SP", "12345678000195", "1", "1", "1", 0, when, "state code"},
      {"35", "12345678000195", "1", "1", "0", 0, when, "emission kind"},
      {"35", "12345678000195", "1", "1", "1", 123456789, when, "numeric code"},
      {"35", "12345678000195", "1", "1", "1", 0, "05/03/2024", "emission date-time"},
      {"35", "12345678000195", "1", "1", "1", 0, Variant(), "emission date-time"},
  };
  for (const Case& c : cases) {
    std::string message = "(no error)";
    try {
      partner::gerarChaveAcessoNFCe(c.state, c.registration, c.series, c.invoice, c.kind, c.code,
                                    c.emission);
    } catch (const Error& e) {
      message = e.what();
    }
    // A call that does not throw leaves "(no error)", which fails both checks. Otherwise the
    // message must start with the function's name and contain the case's fragment.
    EXPECT_EQ(message.rfind("gerarChaveAcessoNFCe: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace zel
