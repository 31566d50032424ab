#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/date_time.h"

namespace zel {
class TrdmFuncoesGeral;
}

namespace zel::sales {

// The numbering service the recorder takes its sale and cash-movement numbers from. Each call
// returns a number never returned before for the same key; the recorder never computes them.
class SaleNumbering {
 public:
  virtual ~SaleNumbering() = default;
  // The next sale number of the register, 10 characters.
  virtual std::string PrxPedidoVenda(const std::string& branch, const std::string& cash_register,
                                     int count, const std::string& origin) = 0;
  // Reserves `count` cash-movement numbers of the register's turn and answers the first.
  virtual std::string PrxMovCaixa(const std::string& branch, const std::string& cash_register,
                                  DateTime opening, int count) = 0;
  // The next customer-account movement number (NRSEQMOVCLI) of the customer.
  virtual std::string PrxMovClie(const std::string& customer, int count,
                                 const std::string& text) = 0;
  // The next non-fiscal document number of the fiscal printer.
  virtual std::string PrxDocNFiscEcf(const std::string& printer_serial) = 0;
};

// Creates the numbering object of one recording, freed when the recording ends.
using SaleNumberingFactory = std::function<std::unique_ptr<SaleNumbering>(TrdmFuncoesGeral&)>;

// The factory every recording uses: the module's numbering service, unless one was set (tests
// set one to make numbering fail; an empty factory returns to the module's).
const SaleNumberingFactory& sale_numbering_factory();
void set_sale_numbering_factory(SaleNumberingFactory factory);

}  // namespace zel::sales
