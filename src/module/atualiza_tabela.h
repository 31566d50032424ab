#pragma once

#include "db/query.h"

namespace zel {

class ClientDataSet;

// Copies the source query's current row into the destination's current row (being edited or
// inserted) by field name. The source statement aliases every column with one extra trailing
// character, so a source field's destination name is its name without the last character.
// IDSTMESAAUX is never copied: a table row being inserted starts free ("D"), one being edited
// keeps its own state, because the table's state belongs to the store, not to the central copy.
// A destination without a field of the computed name raises FieldNotFoundError.
void AtualizaTabela(ClientDataSet& destination, const db::Query& source);

}  // namespace zel
