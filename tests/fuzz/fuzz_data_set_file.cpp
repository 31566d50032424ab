// The local data-set files ("ultTef.cds", "AliqSistema.cds") as a damaged disk or a foreign
// program may leave them: any bytes either load whole or are refused with an IoError, and what
// loads writes back to bytes that load to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "dataset/file_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zel::TableImage image;
  try {
    image = zel::decode_table(bytes, "fuzz.cds");
  } catch (const zel::IoError&) {
    return 0;
  }
  const std::string written = zel::encode_table(image);
  const std::string again = zel::encode_table(zel::decode_table(written, "fuzz.cds"));
  if (again != written) std::abort();  // a table that does not survive its own file
  return 0;
}
