#pragma once

#include <string>

#include "core/date_time.h"
#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The cash in the register's drawer for the opening (cash payment kinds: entries and change less
// withdrawals and refunds) against the branch's withdrawal limits. With both limits at 1 or more,
// a drawer above the maximum blocks the register (blocked := true) and tells the user so; a
// drawer above the minimum only warns (both through Mensagem, kind 2). In every other case the
// register may sell: blocked := false, whatever the host's variable held before the call.
// A register the branch does not have raises, since it would look like an empty drawer.
void Vd_VrMinMaxSangria(TrdmFuncoesGeral& module, const std::string& branch,
                        const std::string& cash_register, Variant& blocked, DateTime opening);

// The store's average ticket of the day (the time of `day` is ignored): `result` receives the
// average of the recorded sales, cut to the cent, "-" and their count, as texts ("12,5-2"); a
// day without recorded sales gives "-".
void CalcTicketMedio(TrdmFuncoesGeral& module, const std::string& branch, const std::string& store,
                     Variant& result, DateTime day);

}  // namespace zel
