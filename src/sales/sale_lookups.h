#pragma once

#include <string>

namespace zel {

class TrdmFuncoesGeral;

// The lookups the closing and the recording paths share. They run on the module's connection
// inside whatever transaction the caller holds, and open none; database errors propagate.

// True when an open sale ('O') of the branch and store carries the restaurant order number: the
// order was recorded already (or is being recorded) and must not be closed again.
bool VerificaVenda(TrdmFuncoesGeral& module, const std::string& branch, const std::string& store,
                   const std::string& order_number);

// The sale's total from its items (each item's quantity times unit price with its complement,
// truncated to the cent, plus surcharge, minus discount); a cancelled sale ('C') adds its
// cancelled items. The total is stored in VENDA.VRTOTVENDA and returned.
// With `update_pipelined` the store travels with the statements that follow (PostgreSQL) and
// its failure fails the caller's transaction where it is read (Connection::execute_pipelined):
// for a caller that goes on writing the same sale and rolls all of it back on any failure.
double CalcVrTotVenda(TrdmFuncoesGeral& module, const std::string& branch,
                      const std::string& cash_register, const std::string& sale_number,
                      bool update_pipelined = false);

// The register's IDHABCAIXAVENDA ("APC", "TAA", …); empty text for an unknown register.
std::string getIDHABCAIXAVENDA(TrdmFuncoesGeral& module, const std::string& branch,
                               const std::string& cash_register);

}  // namespace zel
