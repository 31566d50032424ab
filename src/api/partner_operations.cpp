// Door of the partner packages: what the process loaded, for the people who install them.
#include "api/dispatcher.h"
#include "integrations/partner_packages.h"

namespace zel::api {
namespace {

// One text per line: the folder, each package's state, every refusal, and the entry points a
// loaded package does not export. A partner that is never called shows up here first.
Variant partner_package_status() {
  const partner::PartnerPackages& packages = partner::PartnerPackages::instance();
  std::vector<Variant> lines;
  lines.emplace_back("folder: " + packages.folder());
  for (const char* package : {partner::kPackageMFe, partner::kPackagePartners}) {
    lines.emplace_back(std::string(package) + ": " +
                       (packages.package_loaded(package) ? "loaded" : "not loaded"));
  }
  for (const std::string& error : packages.load_errors()) lines.emplace_back(error);
  for (int i = 0; i < partner::kEntryCount; ++i) {
    const auto entry = static_cast<partner::Entry>(i);
    if (packages.package_loaded(partner::package_of(entry)) && !packages.available(entry)) {
      lines.emplace_back(std::string(partner::entry_name(entry)) + ": not exported by " +
                         partner::package_of(entry));
    }
  }
  return Variant::array_of(std::move(lines));
}

const Registrar partner_status({"PartnerPackageStatus", {}, {}, [](CallContext&) {
                                  return partner_package_status();
                                }},
                               access_for(Role::Manager));

}  // namespace
}  // namespace zel::api
