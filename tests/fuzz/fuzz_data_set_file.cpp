// The local data-set files ("ultTef.cds", "AliqSistema.cds") as a damaged disk, a foreign
// program or a person's editor may leave them, in either form (told apart by their content):
// any bytes either load whole into a data set or are refused with an IoError, and what loads
// writes back, in the form the file had, to bytes that load to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "dataset/file_format.h"
#include "dataset/json_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zel::TableImage image;
  try {
    image = zel::decode_file(bytes, "fuzz.cds");
  } catch (const zel::IoError&) {
    return 0;
  }
  const std::string written = zel::encode_table(image);
  // What loads is a table a data set can hold (a field left unassigned is held as null), and
  // what the data set holds survives its own file.
  zel::ClientDataSet data_set;
  data_set.LoadImage(image);
  const std::string held = zel::encode_table(data_set.Image());
  zel::ClientDataSet reloaded;
  reloaded.LoadImage(zel::decode_file(held, "fuzz.cds"));
  if (zel::encode_table(reloaded.Image()) != held) std::abort();
  if (zel::encode_table(zel::decode_file(written, "fuzz.cds")) != written) {
    std::abort();  // a table that does not survive its own file
  }
  if (zel::is_json_form(bytes)) {
    // Saving keeps a JSON file in the JSON form.
    const std::string text = zel::table_to_json_text(image);
    if (zel::encode_table(zel::decode_file(text, "fuzz.cds")) != written) {
      std::abort();  // the JSON form wrote back something else than it read
    }
  }
  return 0;
}
