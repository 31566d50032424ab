#include "module/host_library.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string _GetStringConexZel(const std::string& system_code) {
  if (system_code == "212") {
    if (std::string url = environment("ZEL_DATABASE_212"); !url.empty()) return url;
  }
  if (std::string url = environment("ZEL_DATABASE"); !url.empty()) return url;
  // The embedded default: one file in the home folder, nothing to install or start.
  return "sqlite:" + DsDirCad + "dados" + kPathSeparator + "zel.db";
}

std::string system_code_for_executable(const std::string& file_name) {
  const std::string name = UpperCase(file_name);
  return name == "PDQ.EXE" || name == "KWS.EXE" ? "212" : "";
}

std::string executable_file_name() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.filename().string();
}

void TryConnect(TrdmFuncoesGeral& module) {
  module.adcFuncoesGerais();
}

void SetADODBSession(db::Connection& connection) {
  connection.set_up_session();
}

std::string ADOExceptionMessage(const std::exception& e, db::Connection* /*connection*/,
                                const std::string& text) {
  // The drivers put the engine's own message (the connection's pending error) into the
  // exception, so the exception's text is the whole story; a caller's text leads it.
  const std::string message = e.what();
  return text.empty() ? message : text + ": " + message;
}

}  // namespace zel
