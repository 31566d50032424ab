#include "sales/coupon_rules.h"

#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"

namespace zel::sales {

namespace {

std::string six_digits(int64_t number) {
  return Ajusta(std::to_string(number), 6);
}

}  // namespace

bool is_unusable_number(const std::string& reported) {
  const std::string trimmed = Trim(reported);
  return trimmed == "ERRO" || trimmed.empty() || reported == "000000";
}

std::optional<std::string> coupon_number(const std::string& reported,
                                         const std::string& emission_mode,
                                         const CouponLookups& lookups, const LogLine& log) {
  const bool fiscal_printer = emission_mode == "E";
  if (!fiscal_printer) {
    log("NRCUPOMFIS vazio");
    return std::nullopt;
  }
  if (!is_unusable_number(reported)) {
    log("NRCUPOMFIS: " + reported);
    return reported;
  }
  log("P_NRCUPOM = ERRO or P_NRCUPOM vazio");
  const std::string last_coupon = lookups.last_sale_coupon();
  const std::string last_document = lookups.last_document_counter();
  // Both are printer counters of the same width, so the text order is the number order.
  if (last_coupon < last_document) {
    log("NRCUPOMFIS < NRCUPOMNF");
    log("NRCUPOMNF <> vazio ");
    const std::string last_voucher = lookups.last_voucher_counter();
    const int64_t vouchers_since = StrToInt(last_voucher) - StrToInt(last_coupon);
    log("InQtdeCC: " + std::to_string(vouchers_since));
    std::string number;
    if (vouchers_since <= 1) {
      log("InQtdeCC < 1");
      number = six_digits(StrToInt(last_document) + 1);
    } else {
      log("InQtdeCC > 1");
      number = six_digits(StrToInt(last_document) - 1);
    }
    log("NRCUPOMFIS: " + number);
    return number;
  }
  log("NRCUPOMFIS >= NRCUPOMNF");
  if (last_coupon.empty()) {
    log("P_NRCUPOM vazio");
    return std::nullopt;
  }
  const std::string number = six_digits(StrToInt(last_coupon) + 1);
  log("NRCUPOMFIS: " + number);
  return number;
}

std::optional<std::string> coupon_counter(const std::string& reported,
                                          const std::string& emission_mode,
                                          const CouponLookups& lookups, const LogLine& log) {
  if (!(is_unusable_number(reported) && emission_mode == "E")) return reported;
  std::string last_counter = lookups.last_sale_coupon_count("");
  // A counter recorded before the doors checked them may be no number ("abc", and it sorts above
  // the digits). Numbering from it would fail every later sale of the printer until someone
  // edited the database, so the search goes on below it; each step reads a lower text, so it ends.
  int64_t last = 0;
  while (!last_counter.empty() && !TryStrToInt(last_counter, last)) {
    log("NRCONTCUPOMFISC não numérico ignorado: " + last_counter);
    last_counter = lookups.last_sale_coupon_count(last_counter);
  }
  if (last_counter.empty()) {
    log("NRCONTCUPOMFISC: vazio");
    return std::nullopt;
  }
  const std::string counter = six_digits(last + 1);
  log("NRCONTCUPOMFISC: " + counter);
  return counter;
}

}  // namespace zel::sales
