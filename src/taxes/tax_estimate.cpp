#include "taxes/tax_estimate.h"

#include <exception>
#include <filesystem>
#include <string>

#include "core/formats.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

struct PisCofinsRates {
  double pis = 0;
  double cofins = 0;
};

// The branch (or the product) flag "N" takes the lower pair of rates; any other flag the higher.
PisCofinsRates pis_cofins_for(const std::string& regime) {
  if (regime == "N") return {0.65, 3.0};
  return {1.65, 7.6};
}

// An order amount kept as text: empty means the order has none.
double amount_of(const std::string& text) {
  return StrToFloat(text);
}

// The rates of the last product found stay in force for a product the rates file lacks.
struct ProductRates {
  std::string federal;  // approximate federal rate, percent, as text
  std::string state;    // approximate state rate, percent, as text
  std::string regime;   // PIS/COFINS flag
};

struct Totals {
  double federal = 0;
  double icms = 0;
  double state = 0;
};

std::string branch_regime(TrdmFuncoesGeral& module, const std::string& branch) {
  db::Query& q = module.statement("adqRegimeFilial");
  q.set_param("P_CDFILIAL", branch);
  module.OpenADOQuery(q);
  return q.is_empty() ? std::string() : q.as_string("IDCUMUPISCOFIL");
}

Totals estimate(TrdmFuncoesGeral& module, ClientDataSet& order, double extra_discount,
                ClientDataSet& rates) {
  // Order-level values are the same on every row; the branch is read where the caller stands.
  ProductRates current;
  current.regime = branch_regime(module, order.FieldByName("CDFILIAL").AsString());

  const std::string rates_path = tax_rates_file_path();
  if (std::filesystem::exists(rates_path)) rates.LoadFromFile(rates_path);

  ClientDataSet items;
  items.CloneCursor(order, /*keep_settings=*/true);
  items.First();

  double discount = 0;
  double charge = 0;
  const std::string order_discount = items.FieldByName("VRDESCOMANDA").AsString();
  const std::string service_charge = items.FieldByName("VRTXSERVICO").AsString();
  const std::string order_surcharge = items.FieldByName("VRACRCOMANDA").AsString();
  if (!order_discount.empty() || extra_discount > 0) {
    discount = Trunc2(extra_discount);
    if (!order_discount.empty()) discount += Trunc2(amount_of(order_discount));
  }
  if (!service_charge.empty()) charge = Trunc2(amount_of(service_charge));
  if (!order_surcharge.empty()) charge += Trunc2(amount_of(order_surcharge));
  // Only the difference between discount and charges is spread over the items.
  if (discount >= charge) {
    discount -= charge;
    charge = 0;
  } else {
    charge -= discount;
    discount = 0;
  }

  double order_total = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    order_total += items.FieldByName("QTPRODCOMVEN").AsFloat() *
                       (items.FieldByName("VRPRECCOMVEN").AsFloat() +
                        items.FieldByName("VRUNITVENDCL").AsFloat()) -
                   items.FieldByName("VRDESCCOMVEN").AsFloat() +
                   items.FieldByName("VRACRCOMVEN").AsFloat();
  }

  Totals totals;
  items.SetIndexFieldNames("NRSEQ");
  for (items.First(); !items.Eof(); items.Next()) {
    const double value = Trunc2(items.FieldByName("QTPRODCOMVEN").AsFloat() *
                                (items.FieldByName("VRPRECCOMVEN").AsFloat() +
                                 items.FieldByName("VRUNITVENDCL").AsFloat())) -
                         items.FieldByName("VRDESCCOMVEN").AsFloat() +
                         items.FieldByName("VRACRCOMVEN").AsFloat();
    double item_discount = 0;
    double item_charge = 0;
    if (RoundDec(order_total, 2) > 0) {
      item_discount = Trunc2(value * discount / order_total);
      item_charge = Trunc2(value * charge / order_total);
    }
    const double base = value - item_discount + item_charge;

    if (rates.Locate("CDPRODUTO", items.FieldByName("CDPRODUTO").Value())) {
      current.federal = rates.FieldByName("VRALIQIBPT").AsString();
      current.state = rates.FieldByName("VRALIQIBPTES").AsString();
      current.regime = rates.FieldByName("IDINCIDEPISCOF").AsString();
    }

    const double icms = base * items.FieldByName("VRPEALIMPFIS").AsFloat() / 100;
    totals.icms += icms;
    // Without an approximate federal rate the federal part is what the item pays itself: ICMS,
    // PIS and COFINS.
    if (current.federal.empty() || current.federal == "0") {
      const PisCofinsRates pc = pis_cofins_for(current.regime);
      totals.federal += icms + base * pc.pis / 100 + base * pc.cofins / 100;
    } else {
      totals.federal += base * amount_of(current.federal) / 100;
    }
    if (!current.state.empty() && current.state != "0") {
      totals.state += base * amount_of(current.state) / 100;
    }
  }
  return totals;
}

}  // namespace

std::string tax_rates_file_path() {
  return DsDirCad + "Dados" + kPathSeparator + "Cadastros" + kPathSeparator + "AliqSistema.cds";
}

double CalculoIcmsDFederal(TrdmFuncoesGeral& module, ClientDataSet& order, double extra_discount,
                           Variant& totals) {
  ClientDataSet rates;
  try {
    const Totals t = estimate(module, order, extra_discount, rates);
    totals[0] = Variant(Trunc2(t.federal));
    totals[1] = Variant(Trunc2(t.icms));
    totals[2] = Variant(Trunc2(t.state));
  } catch (const std::exception&) {
    // Guarded: the estimate only decorates a coupon that is printed anyway; a failure leaves the
    // totals not yet written as they were.
  }
  return 0;
}

}  // namespace zel
