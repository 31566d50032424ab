#pragma once

#include <cstdint>
#include <string>

#include "core/date_time.h"
#include "db/query.h"

namespace zel {

class TrdmFuncoesGeral;

// The numbering module: the next numbers of sales, cash movements, customer movements and
// non-fiscal documents, kept in the numbering table ZELPROXCODIGO of the module's own database.
// Created by the operation that needs numbers and freed when it ends.
//
// Every call returns a number never returned before for its key, across processes and across
// crashes, because each reservation is one atomic upsert that commits with the statement (see
// reserve). Inside the module's open transaction the reservation is part of that transaction.
class TdtmZelProxCodigo {
 public:
  explicit TdtmZelProxCodigo(TrdmFuncoesGeral& module);

  // The next sale number of the register, 10 characters (front ends compare sale numbers by
  // length). The origin ("SRV" for returns and imports) does not start a sequence of its own:
  // every sale of a register shares one key of VENDA.
  std::string PrxPedidoVenda(const std::string& branch, const std::string& cash_register, int count,
                             const std::string& origin);
  // Reserves `count` cash-movement numbers (at least one) for the register's opening and answers
  // the first, 10 characters; the caller advances it for each further movement.
  std::string PrxMovCaixa(const std::string& branch, const std::string& cash_register,
                          DateTime opening, int count);
  // The next customer-movement number of the customer, 10 characters. The text is not used.
  std::string PrxMovClie(const std::string& customer, int count, const std::string& text);
  // The next non-fiscal document number of the fiscal printer, 6 characters.
  std::string PrxDocNFiscEcf(const std::string& printer_serial);

 private:
  // Reserves `count` numbers of the key and answers the first of them.
  int64_t reserve(const std::string& series, const std::string& key, int count);

  TrdmFuncoesGeral& module_;
  db::Query reserve_numbers_;      // joins the open transaction
  db::Query reserve_own_commit_;   // no transaction open: a commit of its own
};

}  // namespace zel
