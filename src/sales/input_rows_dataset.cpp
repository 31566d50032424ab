// Copies of the closing input data sets for the recorder.
#include "dataset/client_data_set.h"
#include "sales/input_rows.h"

namespace zel::sales {

InputRows InputRows::of(const ClientDataSet* data_set) {
  if (data_set == nullptr || !data_set->Active()) return {};
  TableImage image = data_set->Image();
  std::vector<std::string> columns;
  columns.reserve(image.fields.size());
  for (const FieldDef& field : image.fields) columns.push_back(field.name);
  return InputRows(std::move(columns), std::move(image.rows));
}

}  // namespace zel::sales
