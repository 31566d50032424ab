#pragma once

#include <string>

namespace zel {

class TrdmFuncoesGeral;

// Moves the rows a loader staged into their principal table. A staging table has the principal
// table's columns with one extra trailing character in every name (CDFILIAL1, CDLOJA1, …). The
// transfer replaces the principal table's rows with the staged ones and empties the staging table;
// the table of tables ("MESA", compared case-sensitively) keeps the tables the store created
// itself (mark IDSTMESAAUX other than "D").
//
// Both names must be tables of the database, the principal table must hold reference data (never
// one of the store's own records, store_records.h) and the staging columns must all land in the
// principal table; otherwise an Error is raised before any statement changes a row. A principal
// table with the origin mark (IDSTMESAAUX) gets "D" on every row the transfer inserts, whether or
// not the staging table has the column. Without a
// caller's transaction the whole move runs in one transaction of its own, so a failure leaves both
// tables as they were; inside the caller's it joins it. Each sets boAtualiza when it writes rows
// and answers the number of rows inserted into the principal table.

// The third and fourth texts are accepted and not used.
long TransfereDados(TrdmFuncoesGeral& module, const std::string& temporary,
                    const std::string& principal, const std::string& third,
                    const std::string& fourth);

// The plain strategy: the principal table is emptied even when nothing is staged (the staging
// table then stays as it is); otherwise every staged row is inserted and the staging table
// emptied.
long InsereTabela(TrdmFuncoesGeral& module, const std::string& temporary,
                  const std::string& principal, const std::string& unused1,
                  const std::string& unused2);

// The strategy of the table of tables (`principal` must name MESA): nothing changes when nothing
// is staged; otherwise the transferred tables are replaced by the staged ones, a staged table
// whose key belongs to a kept table is dropped, and the staging table is emptied.
long InsereTabelaMesa(TrdmFuncoesGeral& module, const std::string& temporary,
                      const std::string& principal, const std::string& unused1,
                      const std::string& unused2);

}  // namespace zel
