/*
 * Loads the two partner shared libraries from one folder and resolves each entry point by name
 * into a table indexed by Entry. kEntries gives each Entry its exported symbol and package; the
 * constructor loads both packages, refusing any without the expected ABI version and free
 * function, then looks up with dlsym each entry of a package that stayed loaded. call passes
 * arguments and reply as JSON text and parses the reply; texts the package allocates are released
 * with its own free function through PackageText. One instance per process sits in a
 * function-local static, created on first use by instance() and replaced or dropped only by the
 * test hooks.
 */
#include "integrations/partner_packages.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "core/error.h"
#include "core/trace_flush.h"
#include "dataset/json_reader.h"
#include "module/exported_variables.h"

namespace zel::partner {

namespace {

struct EntryInfo {
  const char* name;
  const char* package;
};

// Listed in the order of Entry: info() indexes this table by the enum's value, so a new entry
// point needs the same position here and in the enum.
constexpr std::array<EntryInfo, kEntryCount> kEntries = {{
    {"IntegracaoFid4All", kPackagePartners},
    {"IntegracaoFidUds", kPackagePartners},
    {"IntegracaoPromo", kPackagePartners},
    {"FidelidadeOnline", kPackagePartners},
    {"ValePresente", kPackagePartners},
    {"CoreBancario", kPackagePartners},
    {"FidelidadeOlga", kPackagePartners},
    {"FixeCRM", kPackagePartners},
    {"ChamaFuncaoMFe", kPackageMFe},
    {"ExtratoConsOnline", kPackagePartners},
    {"AtuSaldoExtCons", kPackagePartners},
    {"AtuSaldoDebCons", kPackagePartners},
    {"NFCeOnline", kPackagePartners},
    {"gerarChaveAcessoNFCe", kPackagePartners},
}};

const EntryInfo& info(Entry entry) {
  return kEntries[static_cast<size_t>(entry)];
}

struct LibraryCloser {
  // Called by the unique_ptr only for a non-null handle, so a failed dlopen is never passed to
  // dlclose.
  void operator()(void* handle) const { dlclose(handle); }
};

// A text the package allocated; released with the package's own free function, since the package
// may use another allocator than ours.
class PackageText {
 public:
  explicit PackageText(zel_partner_free_fn release) : release_(release) {}
  ~PackageText() {
    // Nothing is freed when the package left the slot null.
    if (text_) release_(text_);
  }
  PackageText(const PackageText&) = delete;
  PackageText& operator=(const PackageText&) = delete;
  // The slot the package writes its allocated pointer into during the call.
  char** out() { return &text_; }
  const char* get() const { return text_; }

 private:
  zel_partner_free_fn release_;
  char* text_ = nullptr;
};

std::unique_ptr<PartnerPackages>& current() {
  // Function-local static: created on first use, and one pointer shared by instance() and the test
  // hooks.
  static std::unique_ptr<PartnerPackages> packages;
  return packages;
}

}  // namespace

struct PartnerPackages::Package {
  std::string name;
  std::string path;
  std::unique_ptr<void, LibraryCloser> handle;
  zel_partner_free_fn release = nullptr;
  // Why the package's entry points are unassigned: empty when it loaded; otherwise what the
  // caller of an entry point is told.
  std::string not_loaded;
};

const char* entry_name(Entry entry) {
  return info(entry).name;
}
const char* package_of(Entry entry) {
  return info(entry).package;
}

std::string package_file_name(const std::string& package) {
  return "lib" + package + ".so";
}

std::string partner_folder() {
  // An empty ZEL_PARTNER_DIR is treated as unset.
  if (const char* folder = std::getenv("ZEL_PARTNER_DIR"); folder && *folder) return folder;
  return DsDirCad;
}

PartnerPackages::PartnerPackages(std::string folder)
    : folder_(std::move(folder)),
      mfe_(std::make_unique<Package>()),
      partners_(std::make_unique<Package>()) {
  mfe_->name = kPackageMFe;
  partners_->name = kPackagePartners;
  // A folder that is not there is a mistake of the installation (ZEL_PARTNER_DIR, the home
  // folder), not a store without partners: say which path was looked for.
  std::error_code ec;
  // A missing folder is recorded, but loading still goes on; each package then fails its existence
  // check and ends up not loaded.
  if (!std::filesystem::is_directory(folder_, ec)) {
    load_errors_.push_back("partner folder " + folder_ + " does not exist or is not a folder");
  }
  load(*mfe_);
  load(*partners_);
  // Only packages whose handle survived load are searched; every other entry keeps the null it got
  // from the entries_{} initialiser, so available() and call() treat it as unassigned.
  for (size_t i = 0; i < kEntries.size(); ++i) {
    const Package& package = package_for(static_cast<Entry>(i));
    if (!package.handle) continue;
    entries_[i] =
        reinterpret_cast<zel_partner_entry_fn>(dlsym(package.handle.get(), kEntries[i].name));
  }
}

PartnerPackages::~PartnerPackages() = default;

void PartnerPackages::load(Package& package) {
  package.path = (std::filesystem::path(folder_) / package_file_name(package.name)).string();
  std::error_code ec;
  // An absent file is not a load error: the package is just not loaded, and only not_loaded
  // explains it.
  if (!std::filesystem::exists(package.path, ec)) {
    package.not_loaded = "package " + package.name + " not loaded";
    return;
  }
  // Resetting the handle closes the library and makes the package count as not loaded, so no entry
  // point is resolved from a refused file.
  auto refuse = [&](const std::string& why) {
    const std::string message =
        "partner package " + package.name + " (" + package.path + ") cannot be used: " + why;
    load_errors_.push_back(message);
    package.not_loaded = "package " + package.name + " not loaded (" + message + ")";
    package.handle.reset();
  };

  // RTLD_LOCAL: two packages, or two versions of one, must not resolve each other's symbols.
  package.handle.reset(dlopen(package.path.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!package.handle) {
    // dlerror gives the loader's message for the failed dlopen; a null message becomes "unknown
    // reason".
    const char* why = dlerror();
    refuse(std::string("not a loadable library: ") + (why ? why : "unknown reason"));
    return;
  }
  auto version = reinterpret_cast<zel_partner_abi_version_fn>(
      dlsym(package.handle.get(), ZEL_PARTNER_ABI_VERSION_SYMBOL));
  if (!version) {
    refuse("it does not export " ZEL_PARTNER_ABI_VERSION_SYMBOL);
    return;
  }
  // A package built for another ABI version is refused even though its symbols exist, so no entry
  // point is called with a different calling contract.
  if (const int v = version(); v != ZEL_PARTNER_ABI_VERSION) {
    refuse("it implements partner ABI version " + std::to_string(v) + ", this module version " +
           std::to_string(ZEL_PARTNER_ABI_VERSION));
    return;
  }
  package.release =
      reinterpret_cast<zel_partner_free_fn>(dlsym(package.handle.get(), ZEL_PARTNER_FREE_SYMBOL));
  if (!package.release) {
    refuse("it does not export " ZEL_PARTNER_FREE_SYMBOL);
    return;
  }
}

PartnerPackages& PartnerPackages::instance() {
  std::unique_ptr<PartnerPackages>& packages = current();
  if (!packages) packages = std::make_unique<PartnerPackages>(partner_folder());
  return *packages;
}

void PartnerPackages::reload_for_tests(const std::string& folder) {
  std::unique_ptr<PartnerPackages>& packages = current();
  packages.reset();  // unload first: a package's files may be replaced between two loads
  packages = std::make_unique<PartnerPackages>(folder);
}

void PartnerPackages::unload_for_tests() {
  current().reset();
}

const PartnerPackages::Package& PartnerPackages::package_for(Entry entry) const {
  // Any package other than MFe maps to the partners package.
  return info(entry).package == kPackageMFe ? *mfe_ : *partners_;
}

bool PartnerPackages::package_loaded(const std::string& package) const {
  const Package& p = package == kPackageMFe ? *mfe_ : *partners_;
  // The name is compared as well, so an unknown package name answers false instead of the partners
  // package's state.
  return p.name == package && p.handle != nullptr;
}

bool PartnerPackages::available(Entry entry) const {
  return entries_[static_cast<size_t>(entry)] != nullptr;
}

PartnerPackages::Answer PartnerPackages::call(Entry entry, const nlohmann::json& args,
                                              const nlohmann::json& reply) const {
  const std::string name = entry_name(entry);
  const Package& package = package_for(entry);
  const zel_partner_entry_fn fn = entries_[static_cast<size_t>(entry)];
  // The message tells a package that was not loaded apart from a loaded package that lacks the
  // symbol.
  if (!fn) {
    throw Error("partner entry point " + name + " is not available: " +
                (package.handle ? "not exported by package " + package.name : package.not_loaded));
  }

  // The dumped texts stay alive in these locals for as long as the call lasts, since the package
  // receives only their pointers.
  const std::string args_text = args.dump();
  const std::string reply_text = reply.dump();
  // release is non-null here: an entry point is resolved only for a package that kept its handle,
  // and load keeps the handle only after the free function was found.
  PackageText reply_out(package.release);
  PackageText error_out(package.release);
  flush_trace();  // a package may never return: the trace runs as far as its call
  const int result = fn(args_text.c_str(), reply_text.c_str(), reply_out.out(), error_out.out());

  // A failure becomes zel::Error carrying the package's own message, or a generic one when the
  // message is null or empty.
  if (result == ZEL_PARTNER_FAILED) {
    throw Error(error_out.get() && *error_out.get()
                    ? std::string(error_out.get())
                    : "partner entry point " + name + " failed without a message");
  }
  // Any code other than the three defined results is rejected instead of being read as true or
  // false.
  if (result != ZEL_PARTNER_TRUE && result != ZEL_PARTNER_FALSE) {
    throw Error("partner entry point " + name + " returned " + std::to_string(result) +
                ", which is neither true, false nor a failure");
  }
  Answer answer;
  answer.result = result == ZEL_PARTNER_TRUE;
  // A null reply pointer means the package left the reply variable untouched, so answer.reply
  // stays empty and callers keep their own value.
  if (reply_out.get()) {
    try {
      answer.reply = parse_json_value(reply_out.get());
    } catch (const nlohmann::json::parse_error& e) {
      throw Error("partner entry point " + name +
                  " returned a reply that is not valid JSON: " + e.what());
    }
  }
  return answer;
}

}  // namespace zel::partner
