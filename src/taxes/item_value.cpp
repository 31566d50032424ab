/*
 * Derives an item's value and its PIS/COFINS base from the figures a fiscal document prints,
 * passing each input through its printed text before multiplying.
 */
#include "taxes/item_value.h"

#include "core/formats.h"
#include "core/rounding.h"
#include "taxes/round_half_odd.h"

namespace zel {

double printed_unit(double unit) {
  return StrToFloat(FormatFloat("###0.000", unit));
}

double printed_quantity(double quantity) {
  return StrToFloat(FormatFloat("###0.0000", quantity));
}

double item_value(const ItemTaxRow& row) {
  const double unit = printed_unit(row.VRUNITVEND + row.VRUNITVENDCL);
  const double quantity = printed_quantity(row.QTPRODVEND);
  // Example: quantity 3 and unit 1.235 give 3.705, cut to 3.70; with a surcharge of 0.50 and a
  // discount of 0.20 the value is 4.00.
  return ExactDecimal(Trunc2(quantity * unit) + row.VRACRITVEND - row.VRDESITVEND);
}

double signature_net_value(double gross_value, double icms_rate) {
  // Example: gross 10.00 at 18% gives 10.00 / 1.18 = 8.4745…, so 8.47; a 0% rate keeps the gross
  // value, rounded to the cent.
  return RoundHalfOdd(gross_value / (icms_rate / 100 + 1), 2);
}

namespace {

bool is_fee_product(const ItemTaxRow& row, const StoreFeeProducts& store) {
  const bool service_charge =
      store.IDTRATTAXASERV == "P" &&
      (row.CDPRODUTO == store.CDPRODTAXASERV || row.CDPRODUTO == store.CDPRODTXEXCEDE);
  const bool entry_fee = store.IDTRATTAXAENTR == "P" && row.CDPRODUTO == store.CDPRODTAXAENTR;
  return service_charge || entry_fee;
}

}  // namespace

double pis_cofins_base(const ItemTaxRow& row, const StoreFeeProducts& store,
                       const std::string& document_kind_argument, double item_value) {
  // Any state other than "PE", or any argument other than "N", keeps the item value, so the
  // surcharge stays in the base.
  if (row.SGESTADO != "PE" || document_kind_argument != "N") return item_value;
  const double quantity = printed_quantity(row.QTPRODVEND);
  if (is_fee_product(row, store)) {
    const double fee_unit = printed_unit(row.VRACRITVEND + row.VRUNITVENDCL);
    return ExactDecimal(Trunc2(quantity * fee_unit) - row.VRDESITVEND);
  }
  const double unit = printed_unit(row.VRUNITVEND + row.VRUNITVENDCL);
  // Example: quantity 2, unit 5.00, surcharge 1.00 and discount 0.50 give an item value of 10.50
  // but a Pernambuco NFC-e base of 9.50.
  return ExactDecimal(Trunc2(quantity * unit) - row.VRDESITVEND);
}

}  // namespace zel
