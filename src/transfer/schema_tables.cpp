#include "transfer/schema_tables.h"

#include "core/error.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

// Plain SQL identifiers only: what the schema's tables are called. A name with quotes, blanks,
// dots or semicolons is refused without asking the database.
bool plain_identifier(const std::string& name) {
  if (name.empty() || name.size() > 63) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

}  // namespace

std::string checked_table_name(TrdmFuncoesGeral& module, const std::string& name,
                               const std::string& role) {
  if (!plain_identifier(name)) {
    throw Error("The " + role + " '" + name + "' is not a table name");
  }
  db::Query& q = module.statement("adqTabelaEsquema");
  q.set_param("P_NMTABELA", name);
  module.OpenADOQuery(q);
  if (q.eof()) throw Error("The " + role + " '" + name + "' is not a table of the database");
  const std::string table = q.as_string("NMTABELA");
  // The catalogue's own spelling goes into statements; it passes the same test as the caller's.
  if (!plain_identifier(table)) {
    throw Error("The " + role + " '" + name + "' is not a table name");
  }
  return table;
}

std::vector<std::string> table_columns(TrdmFuncoesGeral& module, const std::string& table) {
  db::Query& q = module.statement("adqColunasTabela");
  q.set_param("P_NMTABELA", table);
  module.OpenADOQuery(q);
  std::vector<std::string> columns;
  for (q.first(); !q.eof(); q.next()) columns.push_back(q.as_string("NMCOLUNA"));
  return columns;
}

}  // namespace zel
