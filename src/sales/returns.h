#pragma once

#include <string>

#include "core/variant.h"
#include "sales/input_rows.h"
#include "sales/sale_numbering.h"
#include "sales/sale_recorder.h"

namespace zel {
class TrdmFuncoesGeral;
}

namespace zel::sales {

// What the return's caller passes on about the sale the items were returned with.
struct ReturnRequest {
  std::string coupon_number;  // the sale's coupon: the return refers to its sale by it
  std::string cash_register;
  std::string company;
  std::string printer_serial;  // not written: the header takes the returned items' serial
  std::string sale_origin;     // IDORIGEMVENDA
  int sale_kind = 0;           // does not change what is written
};

// The branch settings a return is written with, and the sale's own columns it repeats.
struct ReturnSettings {
  std::string customer;       // adqParaVend.CDCLIENTE
  std::string cost_centre;    // adqParaVend.CDCCUSCLIE
  std::string product_group;  // adqParaVend.CDGRPRODPDV; empty: items are not classified
  std::string seller;           // cdsItensVenda.CDVENDEDOR of the sale
  Variant collaborator_prefix;  // cdsItensVenda.CDPREFINTGCOLVEN, empty when not sent
};

// Writes the returned items (one row each of `returned`, the header columns from its first row)
// as a sale of kind and situation "D" with a number of its own (origin "SRV"), one item per row
// and the recomputed total, and answers that number. Nothing is written for an empty set. The
// return carries no payment, tax or consumer data: every column the return does not name is
// NULL. All or nothing: a failure leaves no row of the return and raises.
std::string record_return(TrdmFuncoesGeral& module, const ReturnRequest& request,
                          const InputRows& returned, const ReturnSettings& settings,
                          SaleNumbering& numbering);

// The exported operation: records the module's cdsItensDevolvidos as the return of the sale
// whose coupon number is given, with the branch settings of the returned items' branch and the
// seller of the module's cdsItensVenda. Joins the open transaction or opens one, which it leaves
// open for the caller. Raises on failure.
std::string SetGeraDevolucao(TrdmFuncoesGeral& module, const std::string& coupon_number,
                             const std::string& cash_register, const std::string& company,
                             const std::string& printer_serial, const std::string& sale_origin,
                             int sale_kind);

}  // namespace zel::sales
