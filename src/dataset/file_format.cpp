/*
 * Turns a TableImage into the binary client-data-set layout and back, and reads and writes
 * data-set files in that layout or the JSON form. Writer appends little-endian numbers,
 * length-prefixed text and tagged values to one string; encode_table writes header, fields and
 * rows through it and appends the CRC-32 of everything before. decode_table checks magic, version
 * and checksum before Reader walks fields and rows, bounding every count by the bytes left.
 * write_table_file goes through a temporary file and a rename, and SaveToFile and LoadFromFile
 * join these to Image and LoadImage.
 */
#include "dataset/file_format.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "core/error.h"
#include "dataset/json_form.h"

namespace zel {

namespace {

constexpr char kMagic[8] = {'Z', 'E', 'L', 'C', 'D', 'S', 0x1A, 0x0A};
constexpr uint16_t kVersion = 1;
// Limit on arrays nested inside one variant value, so a file cannot drive Reader::value's
// recursion arbitrarily deep.
constexpr int kMaxArrayDepth = 32;

// Tag numbers are part of the file format, so existing entries must keep their values.
enum Tag : uint8_t {
  kNull = 0,
  kText = 1,
  kInteger = 2,
  kFloat = 3,
  kBoolean = 4,
  kDateTime = 5,
  kArray = 6,
  kUnassigned = 7
};

// decode_table maps these codes back through kTypes in the same order, so both must change
// together.
uint8_t type_code(FieldType type) {
  switch (type) {
    case FieldType::Text:
      return 0;
    case FieldType::Float:
      return 1;
    case FieldType::Integer:
      return 2;
    case FieldType::Boolean:
      return 3;
    case FieldType::DateTime:
      return 4;
    case FieldType::Variant:
      return 5;
  }
  return 5;
}

class Writer {
 public:
  void bytes(const void* data, size_t n) { out_.append(static_cast<const char*>(data), n); }
  template <typename T>
  void number(T value) {
    // Shifting the unsigned form writes the low byte first on any host: uint16_t 1 becomes 01 00,
    // and a negative int32_t goes out as its two's-complement bytes.
    auto u = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out_ += static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  // Stores the double's raw bits, so every value, infinities included, reads back bit for bit.
  void real(double value) { number(std::bit_cast<uint64_t>(value)); }
  void text(const std::string& s) {
    number(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // Each value is a tag byte and its payload; an array writes its low bound and count, then each
  // item through this same method.
  void value(const Variant& v) {
    using T = Variant::Type;
    switch (v.type()) {
      case T::Unassigned:
        number(uint8_t{kUnassigned});
        break;
      case T::Null:
        number(uint8_t{kNull});
        break;
      case T::Text:
        number(uint8_t{kText});
        text(v.as_string());
        break;
      case T::Integer:
        number(uint8_t{kInteger});
        number(v.as_integer());
        break;
      case T::Float:
        number(uint8_t{kFloat});
        real(v.as_float());
        break;
      case T::Boolean:
        number(uint8_t{kBoolean});
        number(uint8_t{v.as_boolean() ? uint8_t{1} : uint8_t{0}});
        break;
      case T::DateTime:
        number(uint8_t{kDateTime});
        real(v.as_date_time().value());
        break;
      case T::Array: {
        const VariantArray& a = v.as_array();
        number(uint8_t{kArray});
        number(static_cast<int32_t>(a.low));
        number(static_cast<uint32_t>(a.items.size()));
        for (const Variant& item : a.items) value(item);
        break;
      }
    }
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

class Reader {
 public:
  // Holds a view of the bytes and a reference to the source name, so both must outlive the Reader.
  Reader(std::string_view data, const std::string& source) : data_(data), source_(source) {}

  [[noreturn]] void damaged(const std::string& what) const {
    throw IoError("Client data set file '" + source_ + "' is damaged: " + what + " (at byte " +
                  std::to_string(pos_) + ")");
  }
  void need(size_t n) const {
    // pos_ never passes data_.size(), so the subtraction cannot wrap; the error reports the byte
    // where reading stopped.
    if (data_.size() - pos_ < n) damaged("it ends too early");
  }
  template <typename T>
  T number() {
    need(sizeof(T));
    // Reassembles the bytes Writer::number produced; the final cast restores signed values.
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      u |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(data_[pos_ + i]))
           << (8 * i);
    }
    pos_ += sizeof(T);
    return static_cast<T>(u);
  }
  double real() { return std::bit_cast<double>(number<uint64_t>()); }
  std::string text(size_t length) {
    need(length);
    std::string s(data_.substr(pos_, length));
    pos_ += length;
    return s;
  }
  Variant value(bool arrays_allowed, int depth) {
    const auto tag = number<uint8_t>();
    switch (tag) {
      case kNull:
        return Variant::null();
      case kUnassigned:
        return Variant();
      case kText:
        return Variant(text(number<uint32_t>()));
      case kInteger:
        return Variant(number<int64_t>());
      case kFloat:
        return Variant(real());
      case kBoolean: {
        const auto b = number<uint8_t>();
        if (b > 1) damaged("a Boolean value is neither 0 nor 1");
        return Variant(b == 1);
      }
      case kDateTime:
        return Variant(DateTime(real()));
      case kArray: {
        // Arrays are allowed only inside variant fields, at any depth below the limit; depth
        // counts from 0 at a field's top value.
        if (!arrays_allowed) damaged("an array in a field that is not a variant");
        if (depth >= kMaxArrayDepth) damaged("arrays nested too deep");
        VariantArray a;
        a.low = number<int32_t>();
        const auto count = number<uint32_t>();
        // Each value takes at least one byte: a count beyond what is left is a damaged file,
        // not a reason to reserve gigabytes.
        if (count > data_.size() - pos_) damaged("an array longer than the file");
        a.items.reserve(count);
        for (uint32_t i = 0; i < count; ++i) a.items.push_back(value(true, depth + 1));
        return Variant(std::move(a));
      }
      default:
        // damaged never returns, so no value is needed after it.
        damaged("unknown value tag " + std::to_string(tag));
    }
  }
  size_t position() const { return pos_; }
  size_t remaining() const { return data_.size() - pos_; }

 private:
  std::string_view data_;
  const std::string& source_;
  size_t pos_ = 0;
};

// A value the field's type can hold as stored (the file holds values already converted).
bool fits(FieldType type, const Variant& v) {
  using T = Variant::Type;
  // A null fits every field type.
  if (v.is_null()) return true;
  switch (type) {
    case FieldType::Text:
      return v.type() == T::Text;
    case FieldType::Float:
      return v.type() == T::Float;
    case FieldType::Integer:
      return v.type() == T::Integer;
    case FieldType::Boolean:
      return v.type() == T::Boolean;
    case FieldType::DateTime:
      return v.type() == T::DateTime;
    case FieldType::Variant:
      return true;
  }
  return false;
}

// Used by the unique_ptr in write_table_file, so every exit from its block closes the file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

uint32_t crc32(std::string_view bytes) {
  // Built once, on the first call; each byte then costs one lookup, and crc starts and ends XORed
  // with all ones.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// Each row must hold exactly one value per field, in field order: nothing marks where a row ends,
// and decode_table reads that many values per row.
std::string encode_table(const TableImage& image) {
  Writer w;
  w.bytes(kMagic, sizeof kMagic);
  w.number(kVersion);
  w.number(uint16_t{0});
  w.number(static_cast<uint32_t>(image.fields.size()));
  for (const FieldDef& f : image.fields) {
    w.number(static_cast<uint16_t>(f.name.size()));
    w.bytes(f.name.data(), f.name.size());
    w.number(type_code(f.type));
    w.number(static_cast<int32_t>(f.size));
  }
  w.number(static_cast<uint64_t>(image.rows.size()));
  for (const auto& row : image.rows) {
    for (const Variant& v : row) w.value(v);
  }
  // The checksum covers magic, header, fields and rows, everything appended so far.
  w.number(crc32(w.out()));
  return std::move(w.out());
}

TableImage decode_table(std::string_view bytes, const std::string& source) {
  // A wrong magic is reported as a foreign file rather than a damaged one.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    throw IoError("'" + source + "' is not a client data set file");
  }
  Reader header(bytes, source);
  // Too short for the header and checksum: rejected before the last four bytes are read as a
  // checksum.
  if (bytes.size() < sizeof kMagic + 12 + 4) header.damaged("it ends too early");
  const uint32_t stored_crc = Reader(bytes.substr(bytes.size() - 4), source).number<uint32_t>();
  // Reader r never sees the checksum bytes, so remaining() reaching zero means the rows end
  // exactly at the checksum.
  const std::string_view body = bytes.substr(0, bytes.size() - 4);
  Reader r(body, source);
  r.text(sizeof kMagic);
  const auto version = r.number<uint16_t>();
  // Version is checked before the checksum, so a file of another format version gets the version
  // message rather than a checksum error.
  if (version != kVersion) {
    throw IoError("Client data set file '" + source + "' has format version " +
                  std::to_string(version) + "; this program reads version " +
                  std::to_string(kVersion));
  }
  if (crc32(body) != stored_crc) r.damaged("its checksum does not match");
  r.number<uint16_t>();  // flags, none defined
  TableImage image;
  const auto field_count = r.number<uint32_t>();
  // Each field takes at least seven bytes, so a count above the bytes left is impossible and the
  // loop never runs on it.
  if (field_count > r.remaining()) r.damaged("more fields than the file can hold");
  for (uint32_t i = 0; i < field_count; ++i) {
    FieldDef f;
    f.name = r.text(r.number<uint16_t>());
    const auto type = r.number<uint8_t>();
    // Codes above 5 have no entry in kTypes; checking first keeps the index in range.
    if (type > 5) r.damaged("unknown field type " + std::to_string(type));
    constexpr FieldType kTypes[] = {FieldType::Text,    FieldType::Float,    FieldType::Integer,
                                    FieldType::Boolean, FieldType::DateTime, FieldType::Variant};
    f.type = kTypes[type];
    f.size = r.number<int32_t>();
    if (f.name.empty() || f.size < 0) r.damaged("a field without a name or with a negative size");
    // Field names are found without regard to case, so no two may fold to the same name.
    for (const FieldDef& other : image.fields) {
      if (fold_case(other.name) == fold_case(f.name)) r.damaged("duplicate field '" + f.name + "'");
    }
    image.fields.push_back(std::move(f));
  }
  const auto row_count = r.number<uint64_t>();
  // A row with at least one field takes at least one byte, so the count is bounded by what is
  // left; with no fields a row takes no bytes and no bound applies.
  if (field_count > 0 && row_count > r.remaining()) r.damaged("more rows than the file can hold");
  for (uint64_t i = 0; i < row_count; ++i) {
    std::vector<Variant> row;
    row.reserve(field_count);
    for (const FieldDef& f : image.fields) {
      // Values are not converted here; fits refuses one whose type the field does not store.
      Variant v = r.value(f.type == FieldType::Variant, 0);
      if (!fits(f.type, v)) r.damaged("a value of the wrong type in field '" + f.name + "'");
      row.push_back(std::move(v));
    }
    image.rows.push_back(std::move(row));
  }
  // Bytes left before the checksum mean the counts and the data disagree.
  if (r.remaining() != 0) r.damaged("bytes after the last row");
  return image;
}

namespace {

// A file someone wrote in the JSON form stays in that form when the system writes it again, so
// the tools that wrote it can still read it.
bool existing_file_is_json(const std::string& path) {
  // A missing or unreadable file reads as not JSON, so new files are written binary.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char head[64];
  in.read(head, sizeof head);
  // gcount gives the bytes actually read, so a file under 64 bytes is tested on what it has.
  return is_json_form(std::string_view(head, static_cast<size_t>(in.gcount())));
}

}  // namespace

TableImage decode_file(std::string_view bytes, const std::string& source) {
  // The form is chosen from the opening text alone, through is_json_form.
  return is_json_form(bytes) ? json_text_to_table(bytes, source) : decode_table(bytes, source);
}

void write_table_file(const std::string& path, const TableImage& image, DataSetFileForm form) {
  const std::string bytes =
      form == DataSetFileForm::Json ? table_to_json_text(image) : encode_table(image);
  // Written beside the target and renamed over it: a crash leaves the old file or the new one.
  const std::string temporary = path + ".tmp" + std::to_string(::getpid());
  {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file) throw IoError("Cannot create '" + temporary + "': " + std::strerror(errno));
    // fsync makes the bytes durable before the rename makes them visible under path.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                         std::fflush(file.get()) == 0 && ::fsync(::fileno(file.get())) == 0;
    if (!written) {
      // errno is saved first, since closing and removing the file can change it.
      const std::string reason = std::strerror(errno);
      file.reset();
      std::remove(temporary.c_str());
      throw IoError("Cannot write '" + temporary + "': " + reason);
    }
  }
  std::error_code ec;
  // The error_code form lets the temporary file be removed before the IoError is thrown.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::remove(temporary.c_str());
    throw IoError("Cannot replace '" + path + "': " + ec.message());
  }
}

void ClientDataSet::SaveToFile(const std::string& path) const {
  // The form follows the file already at path: a JSON file stays JSON, while an absent or binary
  // file gets the binary form.
  write_table_file(path, Image(),
                   existing_file_is_json(path) ? DataSetFileForm::Json : DataSetFileForm::Binary);
}

// The image is decoded completely before LoadImage replaces anything; only an IoError while
// opening, reading or decoding empties the data set.
void ClientDataSet::LoadFromFile(const std::string& path) {
  TableImage image;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw IoError("Cannot open client data set file '" + path + "'");
    // Reads the whole file into memory, and decoding works on that one buffer.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw IoError("Cannot read client data set file '" + path + "'");
    image = decode_file(bytes, path);
  } catch (const IoError&) {
    // What was loaded before is gone either way: the caller asked for this file's rows.
    LoadImage(TableImage{});
    throw;
  }
  LoadImage(std::move(image));
}

}  // namespace zel
