// Doors of the value helpers and the daily logs.
#include "api/dispatcher.h"
#include "core/rounding.h"
#include "module/daily_logs.h"

namespace zel::api {
namespace {

const Registrar trunc2({"Trunc2", {}, {{"value", ArgType::Float}}, [](CallContext& c) {
                          return Variant(Trunc2(c.args[0].as_float()));
                        }},
                       access_for(Role::Register));

// decimals is bounded by int_param's default int32 range, so the static_cast to int below cannot
// narrow a value the dispatcher accepted; a number outside that range is refused before RoundDec
// runs.
const Registrar round_dec({"RoundDec",
                           {},
                           {{"value", ArgType::Float}, int_param("decimals")},
                           [](CallContext& c) {
                             return Variant(RoundDec(c.args[0].as_float(),
                                                     static_cast<int>(c.args[1].as_integer())));
                           }},
                          access_for(Role::Register));

const Registrar round_abnt({"RoundABNT",
                            {},
                            {{"value", ArgType::Float}, int_param("decimals")},
                            [](CallContext& c) {
                              return Variant(RoundABNT(c.args[0].as_float(),
                                                       static_cast<int>(c.args[1].as_integer())));
                            }},
                           access_for(Role::Register));

// The dispatcher bounds width to 0..kMaxCodeWidth before the call, so Ajusta never receives a
// negative width or one above that limit.
const Registrar ajusta(
    {"Ajusta",
     {},
     {{"code", ArgType::Text}, int_param("width", 0, kMaxCodeWidth)},
     [](CallContext& c) {
       return Variant(Ajusta(c.args[0].as_string(), static_cast<int>(c.args[1].as_integer())));
     }},
    access_for(Role::Register));

// Builds the registrar for a one-argument log door. The writer pointer is captured by value, and
// each call passes the message text to it and answers an empty Variant.
Registrar log_door(const char* name, void (*writer)(const std::string&)) {
  return Registrar({name, {}, {{"message", ArgType::Text}}, [writer](CallContext& c) {
                      writer(c.args[0].as_string());
                      return Variant();
                    }},
                   access_for(Role::Register));
}

const Registrar log_gera_venda = log_door("LogGeraVenda", &LogGeraVenda);
const Registrar log_pager_dig = log_door("LogPagerDig", &LogPagerDig);
const Registrar log_gcom = log_door("LogGCOM", &LogGCOM);

}  // namespace
}  // namespace zel::api
