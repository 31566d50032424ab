/*
 * Checks the rules that settle a sale's fiscal coupon number and coupon counter from what the
 * printer reported, an emission mode and the printer's history. History answers the lookups from
 * fixed values. Through allow_reads it fails the test when a case that must not consult history
 * does so. Each rule's log lines are gathered through a callback and searched with contains.
 */
#include "sales/coupon_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/error.h"

namespace zel::sales {
namespace {

// Printer history answered by the lookups; a lookup a rule must not need fails the test.
struct History {
  std::string last_coupon, last_document, last_voucher;
  std::vector<std::string> counters;  // every counter stored for the printer
  // Set false where the rule must decide from the report and mode alone.
  bool allow_reads = true;
  CouponLookups lookups() const {
    auto answer = [this](const std::string& value) {
      // Each lookup keeps this, so the History must outlive the lookups built from it; here they
      // are used only within one call.
      return [this, value] {
        EXPECT_TRUE(allow_reads) << "the printer history was read";
        return value;
      };
    };
    // The highest stored counter, or the highest below `below`, as the database orders texts.
    auto highest_counter = [this](const std::string& below) {
      EXPECT_TRUE(allow_reads) << "the printer history was read";
      std::string highest;
      for (const std::string& c : counters) {
        // Plain text order, where letters sort above digits: of "000041" and "abc" the highest is
        // "abc", and the highest below "abc" is "000041".
        if ((below.empty() || c < below) && c > highest) highest = c;
      }
      return highest;
    };
    return {answer(last_coupon), answer(last_document), answer(last_voucher), highest_counter};
  }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

TEST(CouponNumber, ReportedInferredOrNone) {
  struct Case {
    std::string reported, mode;
    History history;
    std::optional<std::string> expected;
    std::string log_line;
  };
  // In mode "E" a number read from the report is kept, while "N" and "S" give none without reading
  // history. Otherwise the number is inferred from the last coupon, document and voucher, and
  // "000000" counts as no report.
  const Case cases[] = {
      {"001234", "E", {"", "", "", {}, false}, "001234", "NRCUPOMFIS: 001234"},
      {"001234", "N", {"", "", "", {}, false}, std::nullopt, "NRCUPOMFIS vazio"},
      {"ERRO", "S", {"", "", "", {}, false}, std::nullopt, "NRCUPOMFIS vazio"},
      {"ERRO", "E", {"000100", "000090", "", {}}, "000101", "NRCUPOMFIS >= NRCUPOMNF"},
      {"", "E", {"000100", "000105", "000101", {}}, "000106", "InQtdeCC < 1"},
      {"", "E", {"000100", "000105", "000104", {}}, "000104", "InQtdeCC > 1"},
      {" ERRO ", "E", {"000100", "000105", "000103", {}}, "000104", "InQtdeCC: 3"},
      {"000000", "E", {"", "", "", {}}, std::nullopt, "P_NRCUPOM vazio"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    const auto number = coupon_number(c.reported, c.mode, c.history.lookups(),
                                      [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(number, c.expected) << "'" << c.reported << "' " << c.mode;
    EXPECT_TRUE(contains(log, c.log_line)) << "'" << c.reported << "' misses " << c.log_line;
  }
}

TEST(CouponNumber, PrinterWithoutEarlierCouponButWithDocumentsFails) {
  // The voucher count cannot be taken from a coupon that was never printed.
  const History history{"", "000010", "000009", {}};
  EXPECT_THROW(coupon_number("ERRO", "E", history.lookups(), [](const std::string&) {}),
               ConversionError);
}

TEST(CouponCounter, ReportedOrNextOfThePrinter) {
  struct Case {
    std::string reported, mode, last_counter;
    std::optional<std::string> expected;
  };
  // In mode "E" a usable counter is kept, and any other report becomes the highest stored counter
  // plus one in six digits, so 000999 gives 001000. Other modes return the report as given, even
  // "ERRO".
  const Case cases[] = {
      {"000123", "E", "", "000123"},       {" ERRO ", "E", "000041", "000042"},
      {"ERRO", "S", "000041", "ERRO"},     {"", "N", "000041", ""},
      {"000000", "E", "000999", "001000"}, {"", "E", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // An empty last_counter stores "", which highest_counter never rises above, so the printer
    // reads as having no counter.
    History history{"", "", "", {c.last_counter}};
    std::vector<std::string> log;
    const auto counter = coupon_counter(c.reported, c.mode, history.lookups(),
                                        [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(counter, c.expected) << "'" << c.reported << "' " << c.mode;
    if (!c.expected) {
      EXPECT_TRUE(contains(log, "NRCONTCUPOMFISC: vazio"));
    }
  }
}

// Counters recorded before the doors checked them may be no number. The register's numbering
// passes over them, saying so in the log, instead of failing every later sale of the printer.
TEST(CouponCounter, StoredCountersThatAreNoNumberArePassedOver) {
  struct Case {
    std::vector<std::string> counters;
    std::optional<std::string> expected;
    std::vector<std::string> passed_over;
  };
  // In the second case the search walks down from "zz" to "abc" to "00004x", which sorts above
  // "000041" since 'x' follows '1', then stops at "000041". In the last case, " 12x" starts with a
  // blank and sorts below every digit.
  const Case cases[] = {
      {{"000041", "abc"}, "000042", {"abc"}},
      {{"000041", "abc", "zz", "00004x", "000040"}, "000042", {"zz", "abc", "00004x"}},
      {{"abc"}, std::nullopt, {"abc"}},
      {{"000041", " 12x"}, "000042", {}},  // sorts below the highest number: never read
  };
  for (const Case& c : cases) {
    History history{"", "", "", c.counters};
    std::vector<std::string> log;
    const auto counter = coupon_counter("ERRO", "E", history.lookups(),
                                        [&](const std::string& l) { log.push_back(l); });
    EXPECT_EQ(counter, c.expected) << c.counters.size();
    for (const std::string& value : c.passed_over) {
      EXPECT_TRUE(contains(log, "NRCONTCUPOMFISC não numérico ignorado: " + value)) << value;
    }
    // No value beyond the listed ones is logged as passed over.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("ignorado") != l.npos; }),
              static_cast<long>(c.passed_over.size()));
  }
}

}  // namespace
}  // namespace zel::sales
