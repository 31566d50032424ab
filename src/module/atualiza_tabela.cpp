/*
 * Copies the source row into the destination row by field name, cutting each column's trailing
 * alias character; the table-state column is only set, to "D", on insert.
 */
#include "module/atualiza_tabela.h"

#include "core/text.h"
#include "dataset/client_data_set.h"

namespace zel {

void AtualizaTabela(ClientDataSet& destination, const db::Query& source) {
  const auto& columns = source.rows().columns;
  for (const std::string& column : columns) {
    const std::string name = column.empty() ? column : column.substr(0, column.size() - 1);
    // Compared upper-cased, so any letter case matches.
    if (UpperCase(name) != "IDSTMESAAUX") {
      destination.FieldByName(name).set(source.field(column));
    } else if (destination.DataSetState() == ClientDataSet::State::Insert) {
      destination.FieldByName(name).set(Variant("D"));
    }
  }
}

}  // namespace zel
