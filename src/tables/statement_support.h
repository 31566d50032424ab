#pragma once

#include <exception>
#include <initializer_list>
#include <string>

#include "db/connection.h"
#include "db/query.h"

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

namespace tables {

// Sets the named parameters of a module statement; the others keep their last value.
db::Query& with_params(TrdmFuncoesGeral& module, const std::string& component,
                       std::initializer_list<db::NamedValue> params);
// Sets the parameters and runs a command; answers the rows affected.
long execute(TrdmFuncoesGeral& module, const std::string& component,
             std::initializer_list<db::NamedValue> params);
// Sets the parameters and sends a command whose row count nobody reads. Inside a transaction
// (PostgreSQL) it travels with the statements that follow; its failure undoes it alone, the
// commands sent after it do not run, and it is raised at the next read or at settle(), which
// the operation calls before its guard ends (Connection::execute_pipelined).
void execute_pipelined(TrdmFuncoesGeral& module, const std::string& component,
                       std::initializer_list<db::NamedValue> params);
// Waits for what execute_pipelined sent and raises the first failure among it.
void settle(TrdmFuncoesGeral& module);
// Sets the parameters and (re)opens a query; its rows are fetched and the cursor is on the first.
db::Query& open(TrdmFuncoesGeral& module, const std::string& component,
                std::initializer_list<db::NamedValue> params);

// The text an operation answers for a caught failure: the host library's message for the
// exception and the module's connection (none when it never connected), without extra text.
std::string error_text(TrdmFuncoesGeral& module, const std::exception& e);

// Something a clearing could not do, although its work as a whole succeeded (a paid item that
// stays on its tab, a surcharge whose tab is not there): the cashier is told through the host as
// a message of kind 3, "<operation> ->" and the cause, and the sale log keeps the same line.
void report(const std::string& operation, const std::string& cause);

// A closing input data set the operation reads. A slot the host left empty is a failure of the
// call, reported like any other.
ClientDataSet& closing_data_set(TrdmFuncoesGeral& module, int slot);

}  // namespace tables
}  // namespace zel
