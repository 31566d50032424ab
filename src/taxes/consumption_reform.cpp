/*
 * Computes an item's consumption-tax reform figures from the ICMS, PIS, COFINS, FCP and ISS
 * already worked out for it. reform_taxes derives the IS base, adds the ad valorem IS and the
 * per-unit IS, and then runs the shared component helper three times on that base plus the IS: for
 * state IBS, municipal IBS and CBS. Each figure goes to the caller's TaxLog.
 */
#include "taxes/consumption_reform.h"

#include <string>

#include "core/formats.h"
#include "core/rounding.h"
#include "taxes/icms_extras.h"

namespace zel {

double icms_for_is_base(const ItemTaxRow& row, const ItemTaxes& taxes) {
  // icms_situation returns -1 for a code that is not a number. That value falls to the default, so
  // the item's ICMS due is taken out of the base.
  switch (icms_situation(row)) {
    case 30:
    case 40:
    case 41:
    case 50:
    case 60:
    case 102:
    case 103:
    case 300:
    case 400:
    case 500:
      return 0;
    default:
      return taxes.icms_due(row.VRPERCREDUCAO);
  }
}

namespace {

// Example: rate 10, reduction 40, base 200. The value is 20.00, the effective rate is 10 - 4 =
// 6.0000, and the reduced value is 12.00.
ReformComponent component(double rate, double reduction_percent, double base, const char* value_log,
                          const char* rate_log, const char* reduced_log, const TaxLog& log) {
  ReformComponent c;
  if (rate > 0) {
    c.value = RoundABNT(rate / 100 * base, 2);
    log(value_log + FloatToStr(c.value));
  }
  if (reduction_percent > 0) {
    c.effective_rate = RoundDec(rate - rate * reduction_percent / 100, 4);
    c.reduced_value = RoundABNT(c.effective_rate / 100 * base, 2);
    log(rate_log + FloatToStr(c.effective_rate));
    log(reduced_log + FloatToStr(c.reduced_value));
  }
  return c;
}

}  // namespace

ReformTaxes reform_taxes(const ItemTaxRow& row, const ItemTaxes& taxes, const ReformRule& rule,
                         const TaxLog& log) {
  ReformTaxes r;
  const double icms = icms_for_is_base(row, taxes);
  r.is_base =
      ExactDecimal(taxes.item_value - taxes.pis - taxes.cofins - icms - taxes.fcp - taxes.iss);
  log("vrBaseCalcIS: " + FloatToStr(r.is_base));
  if (rule.VRALIQIS > 0) {
    r.is = RoundABNT(rule.VRALIQIS / 100 * r.is_base, 2);
    log("vrImpIS: " + FloatToStr(r.is));
  }
  // The special IS is per unit sold, independent of the ad valorem rate.
  if (rule.VRALIQESPIS > 0) {
    r.is = ExactDecimal(r.is + RoundABNT(row.QTPRODVEND * rule.VRALIQESPIS / 100, 2));
    log("vrImpIS (Especial): " + FloatToStr(r.is));
  }
  r.ibs_cbs_base = ExactDecimal(r.is_base + r.is);
  log("vrBaseCalcIC: " + FloatToStr(r.ibs_cbs_base));
  r.ibs_uf = component(rule.VRALIQIBSUF, rule.VRPERCREDIBSUF, r.ibs_cbs_base,
                       "vrImpIBSUF: ", "vrAliqEfeIBSUF: ", "vrImpIBSUFRedu: ", log);
  r.ibs_mun = component(rule.VRALIQIBSMUN, rule.VRPERCREDIBSMUN, r.ibs_cbs_base,
                        "vrImpIBSMun: ", "vrAliqEfeIBSMun: ", "vrImpIBSMunRedu: ", log);
  r.cbs = component(rule.VRALIQCBS, rule.VRPERCREDCBS, r.ibs_cbs_base,
                    "vrImpCBS: ", "vrAliqEfeCBS: ", "vrImpCBSRedu: ", log);
  return r;
}

}  // namespace zel
