/*
 * Gives an item's ICMS figures by the sale's document kind and the electronic-invoice settings:
 * the reduced base, the ICMS on that base, what the reduction takes off, and the full ICMS. Each
 * function stands alone and returns a value. The kind and the settings choose the rounding
 * (truncation, ABNT, half-odd or none), and the branch taken is written to the log.
 */
#include "taxes/icms.h"

#include "core/rounding.h"
#include "taxes/round_half_odd.h"

namespace zel {

double reduced_icms_base(double item_value, double gross_value, double reduction_percent,
                         double icms_rate, const TaxSettings& settings) {
  if (reduction_percent <= 0) return 0;
  if (settings.signature()) {
    return RoundHalfOdd((100 - reduction_percent) / 100 * gross_value / (icms_rate / 100 + 1), 2);
  }
  // Example: an item of 100 with a reduction of 33.333. The reduction truncates to 33.33, so the
  // base is 66.67. For Signature, a gross of 118 at rate 18 with reduction 50 gives 0.5 × 118 /
  // 1.18 = 50.00.
  return ExactDecimal(item_value - Trunc2(reduction_percent / 100 * item_value));
}

double reduced_base_icms(DocumentKind kind, const TaxSettings& settings, double icms_rate,
                         double reduced_base, const TaxLog& log) {
  switch (kind) {
    case DocumentKind::FiscalPrinter:
      log("Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz ECF");
      return Trunc2(icms_rate / 100 * reduced_base);
    case DocumentKind::Electronic:
      if (settings.signature()) {
        log("Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz NFCe Signature");
        return RoundHalfOdd(icms_rate / 100 * reduced_base, 2);
      }
      log("Ajuste Valores da ITVENDAIMPOS - vrImpoProdReduz NFCe e SAT (RoundABNT)");
      return RoundABNT(icms_rate / 100 * reduced_base, 2);
    case DocumentKind::Unknown:
      break;
  }
  return 0;
}

double base_reduction_amount(double item_value, double reduced_base, double reduction_percent,
                             const TaxLog& log) {
  if (reduction_percent > 0) {
    log("Ajuste Valores ITVENDAIMPOS - Perc. (VRPERCREDUCAO) esta maior que zero");
    // Example: an item of 100 with a reduced base of 66.67 gives 33.33.
    return ExactDecimal(item_value - reduced_base);
  }
  log("Perc. (VRPRBCREDUICMS) zerado a base calculo (VRBCREDUZICMS) recebe zero.");
  return 0;
}

double icms_value(DocumentKind kind, const TaxSettings& settings, double icms_rate,
                  double item_value, const TaxLog& log) {
  switch (kind) {
    case DocumentKind::FiscalPrinter:
      log("Ajuste Valores da ITVENDAIMPOS - ECF");
      return Trunc2(icms_rate / 100 * item_value);
    case DocumentKind::Electronic:
      if (!settings.integration()) {
        log("Ajuste Valores da ITVENDAIMPOS - SAT e NFCe (RoundABNT)");
        return RoundABNT(icms_rate / 100 * item_value, 2);
      }
      if (!settings.signature()) {
        log("Ajuste Valores da ITVENDAIMPOS - NFCe Chile");
        // Example: an item of 119 at rate 19 gives 119 - 100 = 19. Here Signature is checked only
        // when an integration is set, unlike in reduced_base_icms.
        return item_value - item_value / (icms_rate / 100 + 1);
      }
      log("Ajuste Valores da ITVENDAIMPOS - vrImpoProdIt NFCe Signature");
      return RoundHalfOdd(item_value * icms_rate / 100, 2);
    case DocumentKind::Unknown:
      break;
  }
  return 0;
}

}  // namespace zel
