#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The unit's exported variables. They are set when the library loads (unit initialisation) and
// cleared when it unloads (finalisation); the host may read them between calls.
extern TrdmFuncoesGeral* rdmFuncoesGeral;
// Folder of the host executable with a trailing separator; ZEL_HOME, when set at load, replaces it
// for the whole system (logs and local files).
extern std::string DsDirCad;
extern Variant oleRetornoFid;
extern Variant oleRetornoNFCe1;
extern Variant oleRetornoNFCe2;
extern bool boUtilGCOM;
extern bool boAtualiza;
extern std::string stDadosChave;
extern std::string stCaracter;

// The path separator of this platform, used wherever the system builds folder names.
inline constexpr char kPathSeparator = '/';

// The home folder from the executable path (or ZEL_HOME), with a trailing separator.
std::string home_folder_at_start();

// Unit initialisation and finalisation. They run once each, at library load and unload; tests call
// them to check what the host sees.
void InitializeUnit();
void FinalizeUnit();

}  // namespace zel
