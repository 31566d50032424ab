// Tab surcharge: the surcharge of each paid item comes off the tab the item was on.
#include <cmath>
#include <vector>

#include "core/error.h"
#include "core/formats.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "tables/statement_support.h"
#include "tables/table_service.h"

namespace zel {

namespace {

// A paid item's surcharge and the tab it is owed on.
struct PaidSurcharge {
  std::string CDFILIAL;
  std::string NRVENDAREST;
  std::string NRCOMANDA;
  double VRACRCOMVEN;
};

// Every row is read and checked before any tab changes: a row that does not say its tab, or whose
// surcharge is no number, stops the operation with nothing taken off.
std::vector<PaidSurcharge> paid_surcharges(ClientDataSet& items) {
  std::vector<PaidSurcharge> surcharges;
  int row = 0;
  for (items.First(); !items.Eof(); items.Next()) {
    ++row;
    PaidSurcharge s{items.FieldByName("CDFILIAL").AsString(),
                    items.FieldByName("NRVENDAREST").AsString(),
                    items.FieldByName("NRCOMANDA").AsString(), 0.0};
    if (s.NRCOMANDA.empty()) {
      throw Error("Paid item " + std::to_string(row) +
                  " has no tab number (NRCOMANDA): no surcharge was taken off");
    }
    const Field& value = items.FieldByName("VRACRCOMVEN");
    bool number = true;
    try {
      s.VRACRCOMVEN = value.AsFloat();
      number = std::isfinite(s.VRACRCOMVEN);
    } catch (const ConversionError&) {
      number = false;
    }
    if (!number) {
      throw Error("Paid item " + std::to_string(row) + " of tab " + s.NRCOMANDA +
                  " has a surcharge (VRACRCOMVEN) that is not a number, '" + value.AsString() +
                  "': no surcharge was taken off");
    }
    surcharges.push_back(std::move(s));
  }
  return surcharges;
}

}  // namespace

Variant setAcrescimoComanda(TrdmFuncoesGeral& module, const std::string& /*CDFILIAL*/,
                            const std::string& /*NRVENDAREST*/, const std::string& /*unused*/) {
  Variant result;
  try {
    const std::vector<PaidSurcharge> surcharges =
        paid_surcharges(tables::closing_data_set(module, 0));  // cdsItensVenda
    OwnTransaction transaction(module);
    // Each paid item is committed by itself: a surcharge already taken off stays taken off when
    // a later item fails.
    for (const PaidSurcharge& s : surcharges) {
      const long changed = tables::execute(module, "adqLimpaAcrescimo",
                                           {{"P_CDFILIAL", s.CDFILIAL},
                                            {"P_NRVENDAREST", s.NRVENDAREST},
                                            {"P_NRCOMANDA", s.NRCOMANDA},
                                            {"P_VRACRCOMANDA", s.VRACRCOMVEN}});
      transaction.commit();
      // The surcharge was paid, yet no tab holds it: left unsaid, the tab it belongs to (if any)
      // charges it again at its next closing.
      if (changed == 0) {
        tables::report("setAcrescimoComanda",
                       "Tab " + s.NRCOMANDA + " of restaurant sale " + s.NRVENDAREST +
                           " was not found: the paid surcharge of " +
                           FormatFloat("0.00", s.VRACRCOMVEN) + " was not taken off any tab");
      }
    }
  } catch (const std::exception& e) {
    result = Variant(tables::error_text(module, e));
  }
  return result;
}

}  // namespace zel
