// zel dataset: converts a client data-set file between its binary format and the JSON form, so
// people and tools can read and write the local files ("AliqSistema.cds", "ultTef.cds").
#include <fstream>
#include <iostream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "dataset/client_data_set.h"
#include "dataset/file_format.h"
#include "dataset/json_form.h"

namespace zel::cli {
namespace {

constexpr const char* kUsage = "zel dataset to-json FILE | zel dataset from-json JSON_FILE|- FILE";

std::string read_text_file(const std::string& path) {
  if (path == "-") return read_json_input("-", "JSON data set");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError("Cannot open '" + path + "'");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int dataset_command(const std::vector<std::string>& args, std::ostream& out) {
  const bool to_json = args.size() == 2 && args[0] == "to-json";
  const bool from_json = args.size() == 3 && args[0] == "from-json";
  if (!to_json && !from_json) return bad_request(out, std::string("usage: ") + kUsage);
  try {
    if (to_json) {
      // Either form in, the explicit JSON form out.
      ClientDataSet data_set;
      data_set.LoadFromFile(args[1]);
      out << table_to_json_text(data_set.Image());
    } else {
      const std::string source = args[1] == "-" ? "standard input" : args[1];
      const TableImage image = json_text_to_table(read_text_file(args[1]), source);
      write_table_file(args[2], image, DataSetFileForm::Binary);
      out << nlohmann::json{{"file", args[2]}, {"rows", image.rows.size()}}.dump() << "\n";
    }
    return kExitOk;
  } catch (const std::exception& e) {
    out << nlohmann::json{{"error", std::string(e.what())}}.dump() << "\n";
    return kExitFailed;
  }
}

const CommandRegistrar registrar("dataset", kUsage, &dataset_command);

}  // namespace
}  // namespace zel::cli
