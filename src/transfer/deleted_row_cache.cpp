#include "transfer/deleted_row_cache.h"

#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "db/query.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "transfer/cache_keys.h"
#include "transfer/schema_tables.h"
#include "transfer/table_statements.h"

namespace zel {
namespace {

std::vector<std::string> lookup_names(const std::string& lookup_columns) {
  std::vector<std::string> names;
  for (const std::string& name : Split(lookup_columns, ';')) names.push_back(Trim(name));
  return names;
}

// A recorded key is a list of "COLUMN=value;" entries. A text without either sign cannot be one,
// and taking it anyway would look up empty values. Answers why the current record cannot be
// applied, or nothing when it can.
std::string unreadable_key(const std::string& table, const db::Query& recorded) {
  const std::string key = recorded.is_null("DSKEYCACHE") ? "" : recorded.as_string("DSKEYCACHE");
  if (key.empty()) return "a recorded deletion of " + table + " has no key (DSKEYCACHE)";
  if (key.find('=') == std::string::npos || key.find(';') == std::string::npos) {
    return "the recorded deletion of " + table + " with the key '" + key +
           "' is not a list of COLUMN=value; entries";
  }
  return "";
}

}  // namespace

std::shared_ptr<ClientDataSet> open_local_data(TrdmFuncoesGeral& module,
                                               const std::string& local_table,
                                               const std::string& filter) {
  const std::string table = checked_table_name(module, local_table, "local table");
  db::Query rows("adqDadosLocais", transfer_statements::select_all(table));
  module.OpenADOQuery(rows);
  auto data = ClientDataSet::from_rows(rows.rows().columns, rows.rows().rows);
  if (!filter.empty()) {
    data->SetFilter(filter);
    data->SetFiltered(true);
  }
  return data;
}

bool ExisteRegistro(TrdmFuncoesGeral& module, const std::string& mode, ClientDataSet* source,
                    ClientDataSet& target, const std::string& table,
                    const std::string& lookup_columns) {
  const std::vector<std::string>* keys = cache_key_columns(table);
  if (keys == nullptr) return false;
  const std::vector<std::string> lookup = lookup_names(lookup_columns);
  if (lookup.size() != keys->size()) {
    throw Error("The lookup columns '" + lookup_columns + "' do not name the " +
                std::to_string(keys->size()) + " key columns of " + table);
  }

  std::vector<Variant> values;
  if (mode == "A") {
    if (source == nullptr || source->Eof()) {
      throw Error("ExisteRegistro: no staged row of " + table + " to read the key from");
    }
    for (const std::string& column : *keys) {
      values.push_back(source->FieldByName(staged_key_name(table, column)).Value());
    }
  } else {
    const db::Query& recorded = module.statement("adqDeleteCache");
    if (recorded.eof()) {
      throw Error("ExisteRegistro: no recorded deletion of " + table + " is current");
    }
    const std::string text = recorded.is_null("DSKEYCACHE") ? "" : recorded.as_string("DSKEYCACHE");
    std::string key_text;
    for (const std::string& column : *keys) {
      std::string value;
      SeparaString(text, column + "=", value, ";");
      key_text += value;
      values.emplace_back(value);
    }
    stDadosChave = key_text;
  }
  const Variant key = values.size() == 1 ? values.front() : Variant::array_of(std::move(values));
  std::string fields;
  for (const std::string& name : lookup) fields += (fields.empty() ? "" : ";") + name;
  return target.Locate(fields, key);
}

long DeletaCache(TrdmFuncoesGeral& module, const std::string& table,
                 const std::string& lookup_columns, const std::string& local_table,
                 const std::string& filter) {
  // The cache records table names in upper case; the key table is looked up in the same spelling.
  const std::string cached = UpperCase(table);
  // A local table that is not one is refused before anything is read.
  checked_table_name(module, local_table, "local table");

  db::Query& adqDeleteCache = module.statement("adqDeleteCache");
  adqDeleteCache.set_param("P_NMTABLECACHE", cached);
  module.OpenADOQuery(adqDeleteCache);
  if (adqDeleteCache.is_empty()) return 0;
  const std::vector<std::string>* keys = cache_key_columns(cached);
  if (keys == nullptr) return 0;
  const std::vector<std::string> lookup = lookup_names(lookup_columns);
  if (lookup.size() != keys->size()) {
    throw Error("The lookup columns '" + lookup_columns + "' do not name the " +
                std::to_string(keys->size()) + " key columns of " + cached);
  }

  const auto data = open_local_data(module, local_table, filter);
  db::Query acmDeletaPrincipal(
      "acmDeletaPrincipal",
      transfer_statements::delete_by_key(checked_table_name(module, cached, "cache table"), *keys));

  OwnTransaction transaction(module);
  long deleted = 0;
  for (adqDeleteCache.first(); !adqDeleteCache.eof(); adqDeleteCache.next()) {
    // One record that cannot be read must not keep the table's other deletions from ever being
    // applied: it is left out, and the log names it for whoever recorded it.
    const std::string unreadable = unreadable_key(cached, adqDeleteCache);
    if (!unreadable.empty()) {
      LogGeraVenda("DeletaCache: " + unreadable + " and was skipped");
      continue;
    }
    if (!ExisteRegistro(module, "B", nullptr, *data, cached, lookup_columns)) continue;
    boAtualiza = true;
    // The row found carries the key values with the types the database gave them, so the
    // delete matches on every engine, date keys included.
    for (size_t i = 0; i < keys->size(); ++i) {
      acmDeletaPrincipal.set_param((*keys)[i], data->FieldByName(lookup[i]).Value());
    }
    deleted += acmDeletaPrincipal.execute(module.adcFuncoesGerais());
  }
  transaction.commit();
  return deleted;
}

}  // namespace zel
