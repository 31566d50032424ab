/*
 * Checks how PartnerPackages finds, loads and refuses the two partner packages, and how
 * unavailable entry points are reported. Tests either load a PartnerFolder's packages as the
 * process's packages or construct PartnerPackages directly on a path. Each load then reports
 * load_errors(), package_loaded() and available() for every entry. A call to an unassigned entry
 * raises an Error that states the reason. Refusals are per file, so an unusable Nax00002 leaves
 * Nax00001 loaded and answering.
 */
#include "integrations/partner_packages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "api/dispatcher.h"
#include "core/error.h"
#include "integrations/partner_calls.h"
#include "integrations/partner_folder.h"
#include "module/exported_variables.h"

namespace zel {
namespace {

using partner::Entry;
using partner::PartnerPackages;
using testing::PartnerFolder;

// The message a caller of an unassigned entry point gets, up to its first character of detail.
std::string error_of(Entry entry) {
  // Makes a generic call with a one-element request and returns the Error message, or "(no error)"
  // when the call went through; the reply is local, so nothing outside the call changes.
  try {
    Variant reply = partner::fresh_reply();
    partner::CallGeneric(entry, {"VENDA"}, reply);
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// With both packages copied there is no load error and every entry is available; the journal then
// shows that the MF-e call went to Nax00001.
TEST(PartnerLoading, FindsBothPackagesInTheFolderAndAssignsEveryEntryPoint) {
  PartnerFolder folder;
  PartnerPackages& packages = folder.load();
  EXPECT_TRUE(packages.load_errors().empty());
  EXPECT_TRUE(packages.package_loaded("Nax00001"));
  EXPECT_TRUE(packages.package_loaded("Nax00002"));
  // Visits the entries by casting each integer below kEntryCount to Entry, which relies on the
  // enum values running from 0 without gaps.
  for (int i = 0; i < partner::kEntryCount; ++i) {
    EXPECT_TRUE(packages.available(static_cast<Entry>(i))) << partner::entry_name(Entry(i));
  }
  // Calls reach the package of the entry point: the MF-e call goes to Nax00001.
  Variant reply = partner::fresh_reply();
  EXPECT_TRUE(partner::CallGeneric(Entry::ChamaFuncaoMFe, {"GeraXMLRespostaFiscal"}, reply));
  ASSERT_EQ(folder.journal().size(), 1u);
  EXPECT_EQ(folder.journal()[0]["package"], "Nax00001");
}

// An empty ZEL_PARTNER_DIR counts as unset, and both cases fall back to DsDirCad. The saved value
// is put back only when the variable was set before, so an unset variable stays unset.
TEST(PartnerLoading, ThePackageFolderComesFromZelPartnerDirOrTheHomeFolder) {
  const char* saved = std::getenv("ZEL_PARTNER_DIR");
  const std::string saved_value = saved ? saved : "";
  ::setenv("ZEL_PARTNER_DIR", "/opt/partners", 1);
  EXPECT_EQ(partner::partner_folder(), "/opt/partners");
  ::setenv("ZEL_PARTNER_DIR", "", 1);
  EXPECT_EQ(partner::partner_folder(), DsDirCad);
  ::unsetenv("ZEL_PARTNER_DIR");
  EXPECT_EQ(partner::partner_folder(), DsDirCad);
  if (saved) ::setenv("ZEL_PARTNER_DIR", saved_value.c_str(), 1);
}

// instance() reads ZEL_PARTNER_DIR only when it loads after unload_for_tests(). Unsetting the
// variable afterwards changes neither folder() nor the object returned, and calls keep reaching
// the same packages.
TEST(PartnerLoading, TheProcessLoadsItsPackagesOnceFromTheConfiguredFolder) {
  PartnerFolder folder;
  ::setenv("ZEL_PARTNER_DIR", folder.path().c_str(), 1);
  // Drops whatever packages are loaded, so the next instance() loads from the variable just set.
  PartnerPackages::unload_for_tests();
  PartnerPackages& first = PartnerPackages::instance();
  ::unsetenv("ZEL_PARTNER_DIR");
  EXPECT_EQ(first.folder(), folder.path().string());
  EXPECT_TRUE(first.available(Entry::NFCeOnline));
  // Later calls use the same loaded packages, even when the configuration changed meanwhile.
  EXPECT_EQ(&PartnerPackages::instance(), &first);
  Variant t1, t2, t3;
  EXPECT_TRUE(partner::NFCeOnline(t1, t2, t3, "0001", "001", "0000000001"));
}

// An absent Nax00002 file is not a load error, but its entries are unavailable and a call names
// the unloaded package. Only the MF-e call reaches a package, so the journal has one line.
TEST(PartnerLoading, AnAbsentPackageLeavesItsEntryPointsUnassigned) {
  PartnerFolder folder(PartnerFolder::Packages::OnlyMFe);
  PartnerPackages& packages = folder.load();
  EXPECT_TRUE(packages.load_errors().empty());  // absent is not an error until a call needs it
  EXPECT_FALSE(packages.available(Entry::IntegracaoFid4All));
  EXPECT_EQ(error_of(Entry::IntegracaoFid4All),
            "partner entry point IntegracaoFid4All is not available: package Nax00002 not loaded");
  // The typed wrapper raises the same Error as CallGeneric when its package is absent.
  EXPECT_THROW(partner::gerarChaveAcessoNFCe("35", "1", "1", "1", "1", 0, "2024-03-05T00:00:00"),
               Error);
  // The other package still works.
  EXPECT_EQ(error_of(Entry::ChamaFuncaoMFe), "(no error)");
  EXPECT_EQ(folder.journal().size(), 1u);
}

// Constructed directly rather than through instance(): a missing folder gives exactly one load
// error, which names the path, and no package loads.
TEST(PartnerLoading, AMissingFolderIsALoadErrorNamingThePath) {
  const std::string missing = (std::filesystem::temp_directory_path() / "zel-no-partners").string();
  // Makes sure the path is absent even if an earlier run left it behind.
  std::filesystem::remove_all(missing);
  PartnerPackages packages(missing);
  ASSERT_EQ(packages.load_errors().size(), 1u);
  EXPECT_EQ(packages.load_errors()[0],
            "partner folder " + missing + " does not exist or is not a folder");
  EXPECT_FALSE(packages.package_loaded("Nax00001"));
}

// The partial Nax00002 loads but exports only some entries. NFCeOnline is assigned and answers
// from that package's own code. IntegracaoFid4All reports that the package does not export it,
// which differs from the not-loaded message.
TEST(PartnerLoading, AnEntryPointThePackageDoesNotExportStaysUnassigned) {
  PartnerFolder folder(PartnerFolder::Packages::OnlyMFe);
  folder.copy_package(PartnerFolder::built() / "odd/partial/libNax00002.so");
  PartnerPackages& packages = folder.load();
  EXPECT_TRUE(packages.load_errors().empty());
  EXPECT_TRUE(packages.package_loaded("Nax00002"));
  EXPECT_TRUE(packages.available(Entry::NFCeOnline));
  EXPECT_FALSE(packages.available(Entry::IntegracaoFid4All));
  EXPECT_EQ(error_of(Entry::IntegracaoFid4All),
            "partner entry point IntegracaoFid4All is not available: not exported by package "
            "Nax00002");
  // The entry point it does export answers, written in C.
  Variant t1, t2, t3;
  EXPECT_TRUE(partner::NFCeOnline(t1, t2, t3, "0001", "001", "0000000001"));
  EXPECT_EQ(t1.as_string(), "authorised in C");
}

// Three kinds of unusable Nax00002 file each give exactly one load error, naming the file's path
// and the reason. Calls to its entries then report "not loaded" followed by a parenthesised
// detail. Nax00001 still loads and answers in every case.
TEST(PartnerLoading, AFileThatCannotBeUsedIsRefusedByNameAndTheOtherPackageStillLoads) {
  struct Case {
    const char* what;
    std::string odd_package;  // a built odd package, or empty for the text below
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"text file", "", "not a loadable library"},
      {"no ABI version", "odd/no_version/libNax00002.so",
       "does not export zel_partner_abi_version"},
      {"other ABI version", "odd/other_version/libNax00002.so", "partner ABI version 2"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels any failure inside this iteration with the case's description.
    SCOPED_TRACE(c.what);
    PartnerFolder folder(PartnerFolder::Packages::OnlyMFe);
    if (c.odd_package.empty()) {
      folder.write_file("libNax00002.so", "this is not a shared library\n");
    } else {
      folder.copy_package(PartnerFolder::built() / c.odd_package);
    }
    PartnerPackages& packages = folder.load();
    ASSERT_EQ(packages.load_errors().size(), 1u);
    const std::string& error = packages.load_errors()[0];
    EXPECT_NE(error.find((folder.path() / "libNax00002.so").string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(packages.package_loaded("Nax00002"));
    EXPECT_FALSE(packages.available(Entry::NFCeOnline));
    const std::string call_error = error_of(Entry::FidelidadeOnline);
    EXPECT_EQ(call_error.rfind("partner entry point FidelidadeOnline is not available: package "
                               "Nax00002 not loaded (",
                               0),
              0u)
        << call_error;
    EXPECT_TRUE(packages.package_loaded("Nax00001"));
    EXPECT_EQ(error_of(Entry::ChamaFuncaoMFe), "(no error)");
  }
}

// PartnerPackageStatus, reached through the API dispatcher, returns lines of text that the checks
// match by prefix. Nax00001 is a text file and is refused, with the refusal line naming its path.
// For the partial Nax00002, only unexported entries get a line, so NFCeOnline has none. Entries of
// a package that is not loaded get no line either.
TEST(PartnerLoading, TheStatusDoorShowsRefusalsAndMissingEntryPoints) {
  PartnerFolder folder(PartnerFolder::Packages::None);
  folder.write_file("libNax00001.so", "not a library");
  folder.copy_package(PartnerFolder::built() / "odd/partial/libNax00002.so");
  folder.load();
  const nlohmann::json lines = api::call("PartnerPackageStatus", nlohmann::json::array())["result"];
  const auto has_line = [&](const std::string& start) {
    for (const auto& line : lines) {
      if (line.get<std::string>().rfind(start, 0) == 0) return true;
    }
    return false;
  };
  EXPECT_TRUE(has_line("folder: " + folder.path().string())) << lines;
  EXPECT_TRUE(has_line("Nax00001: not loaded")) << lines;
  EXPECT_TRUE(has_line("Nax00002: loaded")) << lines;
  EXPECT_TRUE(has_line("partner package Nax00001 (" + (folder.path() / "libNax00001.so").string() +
                       ") cannot be used: not a loadable library"))
      << lines;
  EXPECT_TRUE(has_line("IntegracaoFid4All: not exported by Nax00002")) << lines;
  EXPECT_FALSE(has_line("NFCeOnline")) << lines;
  EXPECT_FALSE(has_line("ChamaFuncaoMFe")) << lines;  // its package is not loaded at all
}

}  // namespace
}  // namespace zel
