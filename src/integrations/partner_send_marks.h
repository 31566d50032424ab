#pragma once

#include <string>

namespace zel {

class TrdmFuncoesGeral;

// Marks a recorded sale whose loyalty partner did not accept it, so that it is sent again later:
// IDENVIOFID4ALL = "S" (4ALL) or IDENVIOFIDUDS = "V" (UDS). The sale row's IDIMPVENDA stays "I"
// when it is "I" and becomes "A" otherwise. Setting a mark twice leaves the row as once.
// Database errors are raised.
void setEnvioFid4ALL(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number);
void setEnvioFidUDS(TrdmFuncoesGeral& module, const std::string& branch,
                    const std::string& cash_register, const std::string& sale_number);

}  // namespace zel
