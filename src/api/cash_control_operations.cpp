// Doors of cash control: `zel call Vd_VrMinMaxSangria` (branch, register, blocked, opening) and
// `zel call CalcTicketMedio` (branch, store, result, day), each also under its unit-qualified
// name. The blocked flag and the result text are variables of the host: they come back in
// "args". A missing date is refused with an error; a date that is not a date-time text is a
// request that cannot be made.
#include "api/dispatcher.h"
#include "consumer/cash_control.h"
#include "module/funcoes_geral.h"

namespace zel::api {
namespace {

DateTime required_date(const Variant& value, const char* what) {
  if (value.is_empty()) throw Error(std::string(what) + ": no date-time given");
  return value.as_date_time();
}

const Registrar vr_min_max_sangria(
    {"Srv_Zel90000.Vd_VrMinMaxSangria",
     {"Vd_VrMinMaxSangria"},
     {{"CDFILIAL", ArgType::Text},
      {"CDCAIXA", ArgType::Text},
      {"blocked", ArgType::Variant, true},
      {"DTABERCAIX", ArgType::DateTime}},
     [](CallContext& c) {
       const DateTime opening = required_date(c.args[3], "Vd_VrMinMaxSangria: DTABERCAIX");
       Vd_VrMinMaxSangria(TrdmFuncoesGeral::instance(), c.args[0].as_string(),
                          c.args[1].as_string(), c.args[2], opening);
       return Variant();
     }},
    access_for(Role::Manager, {branch_argument("CDFILIAL")}));

const Registrar calc_ticket_medio(
    {"Srv_Zel90000.CalcTicketMedio",
     {"CalcTicketMedio"},
     {{"CDFILIAL", ArgType::Text},
      {"CDLOJA", ArgType::Text},
      {"result", ArgType::Variant, true},
      {"DTENTRVENDA", ArgType::DateTime}},
     [](CallContext& c) {
       const DateTime day = required_date(c.args[3], "CalcTicketMedio: DTENTRVENDA");
       CalcTicketMedio(TrdmFuncoesGeral::instance(), c.args[0].as_string(), c.args[1].as_string(),
                       c.args[2], day);
       return Variant();
     }},
    access_for(Role::Manager, {branch_argument("CDFILIAL")}));

}  // namespace
}  // namespace zel::api
