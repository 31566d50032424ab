/*
 * Defines the exported globals and runs unit initialisation and finalisation through a static
 * object. A counter makes the calls nest: only the first initialisation sets the home folder, and
 * only the matching last finalisation clears the variants and texts.
 */
#include "module/exported_variables.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace zel {

TrdmFuncoesGeral* rdmFuncoesGeral = nullptr;
std::string DsDirCad;
Variant oleRetornoFid;
Variant oleRetornoNFCe1;
Variant oleRetornoNFCe2;
bool boUtilGCOM = false;
bool boAtualiza = false;
std::string stDadosChave;
std::string stCaracter;

std::string home_folder_at_start() {
  std::string folder;
  // A non-empty ZEL_HOME wins; otherwise the running executable's folder, or the working folder
  // when /proc/self/exe cannot be read.
  if (const char* home = std::getenv("ZEL_HOME"); home && *home) {
    folder = home;
  } else {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    folder = ec ? std::filesystem::current_path().string() : exe.parent_path().string();
  }
  // For example, "/opt/zel" becomes "/opt/zel/", so callers append names directly.
  if (folder.empty() || folder.back() != kPathSeparator) folder += kPathSeparator;
  return folder;
}

namespace {
// Guards the unit's initialisation like the platform's initialisation counter: once per process.
int unit_initialisations = 0;

struct UnitLifetime {
  UnitLifetime() { InitializeUnit(); }
  ~UnitLifetime() { FinalizeUnit(); }
};
const UnitLifetime unit_lifetime;
}  // namespace

void InitializeUnit() {
  if (unit_initialisations++ != 0) return;
  DsDirCad = home_folder_at_start();
}

void FinalizeUnit() {
  // A finalisation without an initialisation does nothing, so the count never goes negative.
  if (unit_initialisations == 0 || --unit_initialisations != 0) return;
  oleRetornoFid = Variant();
  oleRetornoNFCe2 = Variant();
  oleRetornoNFCe1 = Variant();
  DsDirCad.clear();
  stDadosChave.clear();
  stCaracter.clear();
}

}  // namespace zel
