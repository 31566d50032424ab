/*
 * Computes the amounts of one item's tax row from its quantity, price, discount and shares, the
 * product's tax data and the request's rules. tax_included chooses between two ICMS formulas: one
 * takes out the tax already inside the price, the other adds it on top after the base reduction.
 * The SAT emission mode rounds amounts to the cent, while the other modes keep or truncate them.
 * PIS and COFINS rates arrive as text and are read by rate_from_text.
 */
#include "sales/tax_row_values.h"

#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"

namespace zel::sales {

bool TaxRules::tax_included() const {
  return tax_regime == "01" || tax_regime == "02" || tax_regime == "03" || sale_kind == 16 ||
         sale_kind == 30;
}

double rate_from_text(const std::string& text) {
  if (text.empty()) return 0;
  // A decimal point is turned into a comma before conversion, so "1.65" and "1,65" convert alike.
  return StrToFloat(StringReplaceAll(text, ".", ","));
}

TaxRowValues tax_row_values(const ItemAmounts& item, const ItemShares& shares,
                            const ProductTax& tax, const TaxRules& rules,
                            const std::function<void(const std::string&)>& log) {
  const double rate = tax.icms_rate;
  const double reduction = tax.base_reduction;
  const bool on_discount_only = tax.treatment == "A";
  const double discount = item.discount;
  const double share = shares.discount;
  const double surcharge_share = shares.surcharge;
  const double gross = item.quantity * item.price;
  const bool sat = rules.emission_mode == "S";

  TaxRowValues row;
  if (rules.tax_included()) {
    const double taxed = on_discount_only ? gross - (Trunc2(discount) + share)
                                          : gross - (Trunc2(discount) + share - surcharge_share);
    // Takes out the tax contained in the price: rate 18 on a taxed 118.00 gives 18 * 118 / 118 =
    // 18.00.
    row.icms_amount = rate * taxed / (rate + 100);
    row.reduction_amount = 0;
  } else {
    log("IDTRATIMPO: " + tax.treatment);
    double icms;
    if (!on_discount_only) {
      const double taxed = gross - share + surcharge_share;
      // The reduction cuts the base before the rate: taxed 100, reduction 20 and rate 18 give 18 *
      // (100 - 20) / 100 = 14.40.
      icms = rate * (taxed - reduction * taxed / 100) / 100;
      row.reduction_amount =
          reduction * (gross - (Trunc2(discount) + share - surcharge_share)) / 100;
    } else {
      // The complement counts once, not per unit, in this treatment.
      const double taxed = item.complement + gross - (Trunc2(discount) + share);
      icms = rate * taxed / 100;
      row.reduction_amount = reduction * (gross - (Trunc2(discount) + share)) / 100;
    }
    // Only this formula rounds by mode; the tax-included amount is never rounded.
    row.icms_amount = sat ? RoundDec(icms, 2) : icms;
  }
  row.reduction_tax = rate * row.reduction_amount / 100;
  // Price times quantity and the item's surcharge are each cut to the cent before the discount and
  // its share come off.
  row.icms_base =
      Trunc2(item.quantity * item.price) + Trunc2(item.surcharge) - (Trunc2(discount) + share);
  if (reduction > 0) {
    row.reduced_base =
        (Trunc2(gross) - share) - reduction * (Trunc2(gross) - (Trunc2(discount) + share)) / 100;
  } else {
    row.reduced_base = 0;
    // Without a reduction there is no reduced base, and the log shows it as 0.
    log("VRBCREDUZICMS: 0");
  }
  // With the flag set, a reduction of 20 is written as 80.
  row.reduction_percentage = rules.reduction_as_taxed_part ? 100 - reduction : reduction;

  row.pis_rate = rate_from_text(tax.pis_rate);
  row.cofins_rate = rate_from_text(tax.cofins_rate);
  // Unlike the ICMS formulas, this base uses the discount without cutting it to the cent.
  const double pis_base = gross - (discount + share);
  // An empty rate text leaves both the rate and the amount at 0.
  if (!tax.pis_rate.empty()) {
    const double pis = row.pis_rate / 100 * pis_base;
    row.pis_amount = sat ? RoundDec(pis, 2) : Trunc2(pis);
  }
  if (!tax.cofins_rate.empty()) {
    const double cofins = row.cofins_rate / 100 * pis_base;
    row.cofins_amount = sat ? RoundDec(cofins, 2) : cofins;
  }
  return row;
}

}  // namespace zel::sales
