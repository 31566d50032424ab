#pragma once

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// Records a sale the host read from a fiscal printer's file as a sale of its own: the VENDA
// header with a fresh sale number (origin "SRV"), the sold items with one tax row each, the
// cancelled items, the sale total and the payments as cash movements, all in one transaction.
//
// `values` is an array of ten values:
//   0  data packet of the item rows (the header columns are taken from the first row)
//   1  data packet of the payment rows
//   2  the cash register (the register of the item rows)
//   3  not used
//   4  to 7  the printer's serial, model, make and number
//   8  the entry date-time DTENTRVENDA
//   9  the sale origin IDORIGEMVENDA
//
// Answers true when the sale was recorded, and when the item packet holds no rows (there is
// nothing to record). Answers false when nothing was recorded: the input was refused before
// anything was written, or a step failed and the transaction was rolled back. The host was
// handed a sale it believes stored, so the cause goes to the sale log and to the host
// (Mensagem, kind 3). Only failing to reach the database raises.
bool IncluiVendaArq(TrdmFuncoesGeral& module, const Variant& values);

}  // namespace zel
