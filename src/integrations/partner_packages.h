#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zel/partner.h"

namespace zel::partner {

// The entry points of the two companion packages. Each is read like a routine variable: resolved
// when its package loads, unassigned when the package or the symbol is absent.
enum class Entry {
  IntegracaoFid4All,
  IntegracaoFidUds,
  IntegracaoPromo,
  FidelidadeOnline,
  ValePresente,
  CoreBancario,
  FidelidadeOlga,
  FixeCRM,
  ChamaFuncaoMFe,
  ExtratoConsOnline,
  AtuSaldoExtCons,
  AtuSaldoDebCons,
  NFCeOnline,
  gerarChaveAcessoNFCe,
};
inline constexpr int kEntryCount = 14;

inline constexpr const char* kPackageMFe = "Nax00001";
inline constexpr const char* kPackagePartners = "Nax00002";

// The exported symbol name of an entry point, and the package that carries it.
const char* entry_name(Entry entry);
const char* package_of(Entry entry);

// "lib<package>.so": the file a package is looked for under in the partner folder.
std::string package_file_name(const std::string& package);

// The folder the packages are loaded from: ZEL_PARTNER_DIR when set and not empty, otherwise the
// home folder DsDirCad.
std::string partner_folder();

// The two packages of one folder, loaded for the lifetime of the object. A file that cannot be
// used (not a library, no ABI version, another version, no free function) is refused with a
// message naming it; the other package still loads, and the refused one's entry points stay
// unassigned.
class PartnerPackages {
 public:
  explicit PartnerPackages(std::string folder);
  ~PartnerPackages();
  PartnerPackages(const PartnerPackages&) = delete;
  PartnerPackages& operator=(const PartnerPackages&) = delete;

  // The packages of this process, loaded from partner_folder() on first use and kept until the
  // process ends: loading is a one-time cost, never a per-call one.
  static PartnerPackages& instance();
  // Tests only: drops the loaded packages and loads the ones of `folder` in their place.
  static void reload_for_tests(const std::string& folder);
  // Tests only: drops the loaded packages; the next use loads from partner_folder() again.
  static void unload_for_tests();

  const std::string& folder() const { return folder_; }
  // One message per package file that was found but refused.
  const std::vector<std::string>& load_errors() const { return load_errors_; }
  bool package_loaded(const std::string& package) const;
  bool available(Entry entry) const;

  // What an entry point answered: its Boolean and, when the package handed one back, the reply
  // variable after the call (a package that leaves it untouched hands back none).
  struct Answer {
    bool result = false;
    std::optional<nlohmann::json> reply;
  };

  // Calls an entry point with its argument list and its reply variable (null for the entry
  // points without one). Raises zel::Error when the entry point is unassigned, when the package
  // reports a failure (its message as it stands) and when the reply is not valid JSON.
  Answer call(Entry entry, const nlohmann::json& args, const nlohmann::json& reply) const;

 private:
  struct Package;

  const Package& package_for(Entry entry) const;
  void load(Package& package);

  std::string folder_;
  std::vector<std::string> load_errors_;
  std::unique_ptr<Package> mfe_;
  std::unique_ptr<Package> partners_;
  std::array<zel_partner_entry_fn, kEntryCount> entries_{};
};

}  // namespace zel::partner
