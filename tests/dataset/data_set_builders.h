#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dataset/client_data_set.h"

namespace zel::testing {

// A closing-style item set: branch, store, table, tab, item number, product and price, one row
// per entry of `rows` in the order given.
struct ItemRow {
  std::string CDFILIAL = "1", CDLOJA = "1", NRMESA = "", NRCOMANDA = "", NRSEQ = "", CDPRODUTO = "";
  double VRPRECCOMVEN = 0;
};

inline std::shared_ptr<ClientDataSet> an_item_set(const std::vector<ItemRow>& rows) {
  auto ds = std::make_shared<ClientDataSet>();
  ds->CreateDataSet({{"CDFILIAL", FieldType::Text, 4},
                     {"CDLOJA", FieldType::Text, 4},
                     {"NRMESA", FieldType::Text, 4},
                     {"NRCOMANDA", FieldType::Text, 10},
                     {"NRSEQ", FieldType::Text, 6},
                     {"CDPRODUTO", FieldType::Text, 20},
                     {"VRPRECCOMVEN", FieldType::Float, 0}});
  for (const ItemRow& r : rows) {
    ds->AppendRecord(
        {r.CDFILIAL, r.CDLOJA, r.NRMESA, r.NRCOMANDA, r.NRSEQ, r.CDPRODUTO, r.VRPRECCOMVEN});
  }
  ds->First();
  return ds;
}

// The values of one column, walking the cursor from its first row.
inline std::vector<std::string> column_walk(ClientDataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field).AsString());
  return out;
}

}  // namespace zel::testing
