#pragma once

#include <memory>
#include <string>

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

// Central deletions of reference rows are recorded in DELETECACHE, one row per deleted row: the
// table (NMTABLECACHE) and the deleted row's key as a list of entries "COLUMN=value;"
// (DSKEYCACHE), for example "CDFILIAL=0001;CDCAIXA=002;".

// The local data a key is looked up in: the rows of `local_table` (a table of the database, or an
// Error naming it), narrowed by `filter` in the filter syntax of client data sets when one is
// given (a filter that does not compile raises FilterError).
std::shared_ptr<ClientDataSet> open_local_data(TrdmFuncoesGeral& module,
                                               const std::string& local_table,
                                               const std::string& filter);

// Whether the key of one row is present in `target`, looked up by `lookup_columns` (names
// separated by ";", one per key column, in key order) with an exact, case-sensitive match; the
// target's cursor moves to the row found. The key comes, in mode "A", from the current row of
// `source` under the staged column names (staged_key_name); in any other mode, from DSKEYCACHE of
// the module's current recorded deletion (adqDeleteCache), and stDadosChave then receives the key
// values concatenated in key order. A table without known key columns answers false. Throws
// Error when the lookup names another number of columns than the key has, or when the row to read
// the key from is missing.
bool ExisteRegistro(TrdmFuncoesGeral& module, const std::string& mode, ClientDataSet* source,
                    ClientDataSet& target, const std::string& table,
                    const std::string& lookup_columns);

// Applies the recorded deletions of `table` to the store: every recorded key that is present in
// the local data (the rows of `local_table`, narrowed by `filter` when one is given, in the
// filter syntax of client data sets; a host that gives none applies them to the whole table)
// deletes that row of `table`, addressed by its key columns with each key value bound on its own.
// Without a caller's transaction the deletions run in one of their own. Table names must be
// tables of the database; otherwise an Error is raised before anything is deleted. A recorded key
// that is not a list of "COLUMN=value;" entries (or is missing) is skipped with a line in the
// sale log naming it, and the other recorded deletions are applied. When nothing is recorded for
// the table the local data is not even read. Sets boAtualiza when it deletes and answers the
// number of rows deleted.
long DeletaCache(TrdmFuncoesGeral& module, const std::string& table,
                 const std::string& lookup_columns, const std::string& local_table,
                 const std::string& filter = "");

}  // namespace zel
