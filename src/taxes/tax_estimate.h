#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

// The taxes an open order's coupon shows: the approximate federal taxes, the ICMS and the
// approximate state taxes of the order's items after the order discount (plus `extra_discount`),
// service charge and surcharge have been netted and spread over the items to the cent. The branch
// gives the PIS/COFINS regime; each product's approximate rates come from the rates file
// "AliqSistema.cds" in Dados/Cadastros under the home folder.
//
// `order` holds one row per item with the order's columns (CDFILIAL, VRDESCOMANDA, VRTXSERVICO,
// VRACRCOMANDA) and the item's (CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, VRUNITVENDCL,
// VRDESCCOMVEN, VRACRCOMVEN, VRPEALIMPFIS, NRSEQ); it is walked on a cursor of its own, so the
// caller's cursor, filter and index are left as they were. `totals` must be a variant array with
// indices 0 to 2: it receives federal, ICMS and state totals cut to cents.
//
// Hosts print the estimate on a coupon that is issued anyway, so nothing here may fail to them:
// any failure (a missing column, a missing or unreadable rates file, the database) is swallowed
// and leaves the elements not yet written as they were. The answer is always 0. What becomes of the
// module instance afterwards is the door's to decide.
double CalculoIcmsDFederal(TrdmFuncoesGeral& module, ClientDataSet& order, double extra_discount,
                           Variant& totals);

// The rates file's path: home folder + "Dados/Cadastros/AliqSistema.cds".
std::string tax_rates_file_path();

}  // namespace zel
