#pragma once

// Small helpers shared by the operation doors: the module instance the plain exported functions
// work on, reading a text argument, and declaring a text parameter.
#include <string>

#include "api/dispatcher.h"
#include "module/funcoes_geral.h"

namespace zel::api {

inline TrdmFuncoesGeral& module() { return TrdmFuncoesGeral::instance(); }

inline std::string text(const CallContext& c, size_t i) { return c.args[i].as_string(); }

inline ParamSpec text_param(const char* name) { return {name, ArgType::Text}; }

}  // namespace zel::api
