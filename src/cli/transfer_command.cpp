// zel transfer: moves the rows a loader staged into their principal table, for people and
// scripts, and says how many rows moved.
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "module/funcoes_geral.h"
#include "transfer/row_transfer.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel transfer [--db URL] TEMPORARY PRINCIPAL";

int transfer_command(const std::vector<std::string>& raw, std::ostream& out) {
  std::vector<std::string> args = raw;
  const std::string url = take_db_option(args);
  if (args.size() != 2) return bad_request(out, std::string("usage: ") + kUsage);
  try {
    TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
    if (!url.empty()) module.use_database(url);
    const long moved = TransfereDados(module, args[0], args[1], "", "");
    nlohmann::ordered_json j;
    j["temporary"] = args[0];
    j["principal"] = args[1];
    j["rows_moved"] = moved;
    out << j.dump() << "\n";
    return kExitOk;
  } catch (const std::exception& e) {
    nlohmann::json j;
    j["error"] = std::string(e.what());
    out << j.dump() << "\n";
    return kExitFailed;
  }
}

const CommandRegistrar transfer_registrar("transfer", kUsage, &transfer_command);

}  // namespace
}  // namespace zel::cli
