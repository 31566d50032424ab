#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The cash-back platform: a closed sale is reported to it ("generateBalance") so that the
// consumer's balance grows, and when that cannot be done the cash-back the sale reserved is
// released ("deleteReserve"). Every request is traced in the cash-back log.

// The store's platform settings (IDUTLINTEGCOM, CDBRANDIDGCOM, CDURLGCOM, IDTOKENAPIGCOM) as a data
// packet. Callers load it into the module's cdsDadosGCOM before GeraCashBackGCOM runs.
Variant getDadosGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& store);
// getDadosGCOM and the loading of its packet into module.cdsDadosGCOM, as the closing does.
Variant LoadDadosGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                      const std::string& store);

// Opens the sale's report rows (statement adqVendaGCOM, one row per item that is not the service
// charge) and answers them as a data packet. The statement stays open: GeraCashBackGCOM reads it,
// and the closing reads its VRDESCGCOM afterwards.
Variant getVendaGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number);

// One request to the platform. True when the platform accepted it or there was nothing to send
// ("generateBalance" for a sale without a consumer phone, an unknown operation). The settings
// must have been loaded (LoadDadosGCOM); "deleteReserve" takes its reserve and consumer from the
// current row of the closing's cdsItensVenda. A report leaves adqVendaGCOM on its last row. Errors of the statements, of a missing settings
// row or of an unreadable answer document propagate.
bool GeraCashBackGCOM(TrdmFuncoesGeral& module, const std::string& operation,
                      const std::string& branch, const std::string& cash_register,
                      const std::string& sale_number);

}  // namespace zel
