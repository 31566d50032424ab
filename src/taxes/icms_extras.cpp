#include "taxes/icms_extras.h"

#include "core/formats.h"
#include "core/rounding.h"

namespace zel {

// A service item, or a product registered without one, has no ICMS situation: it is in none of
// the situation lists, where a conversion error would stop the adjustment of every later item of
// the sale.
int icms_situation(const ItemTaxRow& row) {
  int64_t situation = 0;
  return TryStrToInt(row.CDCSTICMS, situation) ? static_cast<int>(situation) : -1;
}

void apply_fcp(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log) {
  if (row.VRALIQFCP <= 0) return;
  taxes.fcp_base = row.VRPERCREDUCAO > 0 ? taxes.reduced_icms_base : taxes.item_value;
  taxes.fcp = RoundABNT(row.VRALIQFCP / 100 * taxes.fcp_base, 2);
  log("Ajuste Valores da ITVENDAIMPOS (ICMS FCP) - SAT e NFCe (RoundABNT)");
}

void apply_relieved_icms(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log) {
  if (row.VRALIQICMSDES <= 0) return;
  const double a = row.VRALIQICMSDES / 100;
  // The relief grosses the price up by the rate: a rate of 100 % or more has no such price, and
  // would write an infinite or negative amount. Nothing is relieved.
  if (a >= 1) {
    log("ICMS desonerado não calculado: alíquota de desoneração de 100% ou mais");
    return;
  }
  const double v = taxes.item_value;
  switch (icms_situation(row)) {
    case 20:  // reduced base: what the reduction relieves, grossed up by the rate
    case 90:
      taxes.relieved_icms = RoundABNT(v * (1 - a * (1 - row.VRPERCREDUCAO / 100)) / (1 - a) - v, 2);
      break;
    case 40:  // exempt: the whole ICMS the price would have carried
      taxes.relieved_icms = RoundABNT(a * (v / (1 - a)), 2);
      break;
    default:
      return;
  }
  log("Ajuste Valores da ITVENDAIMPOS (ICMS Desonerado) - SAT e NFCe (RoundABNT)");
}

void apply_effective_icms(const ItemTaxRow& row, ItemTaxes& taxes, const TaxLog& log) {
  if (row.VRPEALIMPFISEF > 0) {
    taxes.effective_icms_rate = row.VRPEALIMPFISEF;
    taxes.effective_icms = RoundABNT(row.VRPEALIMPFISEF / 100 * taxes.item_value, 2);
  }
  log("Ajuste Valores da ITVENDAIMPOS (ICMS EFETIVO) - NFCe (RoundABNT)");
  if (row.VRPERCREDUCAOEF > 0) {
    taxes.effective_reduction_percent = row.VRPERCREDUCAOEF;
    taxes.effective_reduction_amount = RoundABNT(row.VRPERCREDUCAOEF / 100 * taxes.item_value, 2);
  }
  log("Ajuste Valores da ITVENDAIMPOS (REDUÇÃO ICMS EFETIVO) - NFCe (RoundABNT)");
}

}  // namespace zel
