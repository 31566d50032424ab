#pragma once

// Small helpers shared by the operation doors: the module instance the plain exported functions
// work on, a text argument, and a text parameter's spec.
#include <string>

#include "api/dispatcher.h"
#include "module/funcoes_geral.h"

namespace zel::api {

inline TrdmFuncoesGeral& module() { return TrdmFuncoesGeral::instance(); }

inline std::string text(const CallContext& c, size_t i) { return c.args[i].as_string(); }

inline ParamSpec text_param(const char* name) { return {name, ArgType::Text}; }

}  // namespace zel::api
