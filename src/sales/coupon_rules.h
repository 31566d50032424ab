#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zel::sales {

// A number the terminal reports when it could not read the printer: "ERRO" (blanks around it
// allowed), an empty text or "000000".
bool is_unusable_number(const std::string& reported);

// What the database already holds for the printer, read only when a rule needs it. Each answers
// the first row's text, empty when there is none.
struct CouponLookups {
  std::function<std::string()> last_sale_coupon;        // adqUltCupom
  std::function<std::string()> last_document_counter;   // adqUltCupomNF
  std::function<std::string()> last_voucher_counter;    // adqUltCCNF
  // adqUltCCF; with `below` not empty, the highest counter stored below it (adqUltCCFBelow).
  std::function<std::string(const std::string& below)> last_sale_coupon_count;
};

using LogLine = std::function<void(const std::string&)>;

// NRCUPOMFIS of the sale: the reported number for a fiscal-printer sale, inferred from the
// printer's history when the terminal could not read it, and nothing (NULL) for SAT and NFC-e
// sales. Computed numbers are 6-digit texts; a number read that is not an integer raises
// ConversionError.
std::optional<std::string> coupon_number(const std::string& reported,
                                         const std::string& emission_mode,
                                         const CouponLookups& lookups, const LogLine& log);

// NRCONTCUPOMFISC of the sale: the reported counter, or the printer's last counter + 1 when a
// fiscal-printer terminal could not read it. A stored counter that is no number is passed over,
// with a log line, for the highest one below it that is.
std::optional<std::string> coupon_counter(const std::string& reported,
                                          const std::string& emission_mode,
                                          const CouponLookups& lookups, const LogLine& log);

}  // namespace zel::sales
