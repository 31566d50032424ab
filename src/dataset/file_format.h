#pragma once

#include <string>
#include <string_view>

#include "dataset/client_data_set.h"

namespace zel {

// The binary file of a client data set (the local files "ultTef.cds" and "AliqSistema.cds").
// All integers little-endian; floats and date-times are the IEEE-754 bits of the double.
//
//   offset  size  content
//   0       8     magic "ZELCDS" 0x1A 0x0A (the last two catch text-mode copies)
//   8       2     format version, 1
//   10      2     flags, 0
//   12      4     field count F
//   16      …     F fields: u16 name length, name bytes (UTF-8), u8 type, i32 size
//           8     row count R
//           …     R rows of F values each; a value is a u8 tag and its payload:
//                   0 null, 7 unassigned: nothing
//                   1 text: u32 length, UTF-8 bytes
//                   2 integer: i64
//                   3 float: f64
//                   4 Boolean: u8 0 or 1
//                   5 date-time: f64 (days since 1899-12-30)
//                   6 array (variant fields only): i32 low bound, u32 count, count values
//   end-4   4     CRC-32 (IEEE 802.3) of every byte before it
//
// Type codes: 0 text, 1 float, 2 integer, 3 Boolean, 4 date-time, 5 variant. Every field and
// value is checked against the file's length and the checksum before anything is loaded, so a
// damaged, truncated or foreign file is an error, never a half-loaded table.
std::string encode_table(const TableImage& image);
// Throws IoError naming `source` (a file name) and what is wrong.
TableImage decode_table(std::string_view bytes, const std::string& source);

// A data-set file in either form: the JSON form (json_form.h) when the text opens a JSON object
// or array after blanks, else the binary format above. Throws IoError naming `source`.
TableImage decode_file(std::string_view bytes, const std::string& source);

enum class DataSetFileForm { Binary, Json };
// Writes the image to `path` in that form: a temporary file beside it, renamed over the old one,
// so a crash leaves the old file or the new one. Throws IoError.
void write_table_file(const std::string& path, const TableImage& image, DataSetFileForm form);

uint32_t crc32(std::string_view bytes);

}  // namespace zel
