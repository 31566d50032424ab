// Filter texts as a front end or a statement might hand them over: any text either compiles or
// is refused with a FilterError, and a compiled filter tests any row without failing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dataset/filter_expression.h"

namespace {

const std::vector<zel::FieldDef>& fields() {
  static const std::vector<zel::FieldDef> all{
      {"CDPRODUTO", zel::FieldType::Text, 20},   {"QTPRODVEND", zel::FieldType::Float, 0},
      {"NRSEQ", zel::FieldType::Integer, 0},     {"IDATIVO", zel::FieldType::Boolean, 0},
      {"DTVENDA", zel::FieldType::DateTime, 0},  {"VRVARIANTE", zel::FieldType::Variant, 0},
      {"NM PRODUTO", zel::FieldType::Text, 40}};
  return all;
}

const std::vector<std::vector<zel::Variant>>& rows() {
  using zel::Variant;
  static const std::vector<std::vector<Variant>> all{
      {Variant("0001"), Variant(2.5), Variant(int64_t{1}), Variant(true),
       Variant(zel::DateTime{46000.5}), Variant("12,5"), Variant("D'Ávila")},
      {Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null(),
       Variant::null(), Variant::null()},
      {Variant("abc"), Variant(-1e300), Variant(int64_t{-9223372036854775807 - 1}), Variant(false),
       Variant(zel::DateTime{-700000}), Variant(int64_t{7}), Variant("")}};
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool case_insensitive = (data[0] & 1) != 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const auto filter = zel::FilterExpression::parse(text, fields(), case_insensitive);
    for (const auto& row : rows()) (void)filter->matches(row);
  } catch (const zel::FilterError&) {
  }
  return 0;
}
