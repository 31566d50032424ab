#pragma once

#include <filesystem>
#include <string>

#include "db/schema.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace zel::bench {

// Points the home folder (logs, settings) at `home` and the module at `url`, a database with the
// schema and the demo store's data.
inline void use_demo_database(const std::string& url, const std::filesystem::path& home) {
  std::filesystem::create_directories(home);
  DsDirCad = home.string() + "/";
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  module.use_database(url);
  db::create_schema(module.adcFuncoesGerais());
  db::load_demo(module.adcFuncoesGerais());
}

}  // namespace zel::bench
