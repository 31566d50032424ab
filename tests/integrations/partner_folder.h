#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "integrations/partner_packages.h"

namespace zel::testing {

// A folder of partner packages of its own for one test: copies of the reference packages built
// with the project (each test answers from its own script and writes its own journal), loaded in
// place of the process's packages for the test and unloaded after it.
class PartnerFolder {
 public:
  enum class Packages { Both, OnlyMFe, None };

  explicit PartnerFolder(Packages packages = Packages::Both) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = std::filesystem::temp_directory_path() /
              ("zel-partner-" + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" +
               test->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    if (packages != Packages::None) copy_package(built() / partner::package_file_name("Nax00001"));
    if (packages == Packages::Both) copy_package(built() / partner::package_file_name("Nax00002"));
  }
  ~PartnerFolder() {
    partner::PartnerPackages::unload_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  PartnerFolder(const PartnerFolder&) = delete;
  PartnerFolder& operator=(const PartnerFolder&) = delete;

  // Where the project's build leaves the reference packages and the odd ones of the tests.
  static std::filesystem::path built() {
    return std::filesystem::path(ZEL_BINARY_DIR) / "partners";
  }

  const std::filesystem::path& path() const { return folder_; }

  void copy_package(const std::filesystem::path& file) {
    std::filesystem::copy_file(file, folder_ / file.filename(),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void write_file(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // The answers of the scripted entry points (format in partners/reference_package.h).
  void script(const nlohmann::json& script) { write_file("partner_script.json", script.dump()); }

  // Loads this folder's packages as the process's packages.
  partner::PartnerPackages& load() {
    partner::PartnerPackages::reload_for_tests(folder_.string());
    return partner::PartnerPackages::instance();
  }

  // Every call the packages received, in order.
  std::vector<nlohmann::json> journal() const {
    std::vector<nlohmann::json> calls;
    std::ifstream in(folder_ / "partner_journal.jsonl");
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
    }
    return calls;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace zel::testing
