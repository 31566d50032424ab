#include "transfer/row_transfer.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "db/query.h"
#include "module/atualiza_tabela.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "module/own_transaction.h"
#include "transfer/schema_tables.h"
#include "transfer/store_records.h"
#include "transfer/table_statements.h"

namespace zel {
namespace {

// The key a staged table is matched against the kept tables by, staged name and kept name.
struct KeyColumn {
  const char* staged;
  const char* kept;
};
constexpr KeyColumn kMesaKey[] = {
    {"CDFILIAL1", "CDFILIAL"}, {"CDLOJA1", "CDLOJA"}, {"NRMESA1", "NRMESA"}};

// The origin mark of the table of tables and the value of a table that came by transfer.
constexpr const char* kOriginMark = "IDSTMESAAUX";
constexpr const char* kTransferred = "D";

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// One transfer between a checked staging table and a checked principal table. Its statements are
// the working values of this one call.
class RowTransfer {
 public:
  RowTransfer(TrdmFuncoesGeral& module, const std::string& temporary, const std::string& principal)
      : module_(module),
        temporary_(checked_table_name(module, temporary, "staging table")),
        principal_(checked_table_name(module, principal, "principal table")),
        adqTemporaria_("adqTemporaria", transfer_statements::select_all(temporary_)),
        adqPrincipal_("adqPrincipal", transfer_statements::select_no_rows(principal_)),
        acmDeletaTemporaria_("acmDeletaTemporaria", transfer_statements::delete_all(temporary_)),
        staged_columns_(table_columns(module, temporary_)) {
    if (is_store_record_table(principal_)) {
      throw Error("The principal table " + principal_ +
                  " holds the store's own records, not reference data: a transfer may only "
                  "replace reference data, and nothing was changed");
    }
    // Moving a table onto itself would empty it and then delete what was put back.
    if (temporary_ == principal_) {
      throw Error("The staging table and the principal table are both " + principal_);
    }
    const std::vector<std::string> principal_columns = table_columns(module, principal_);
    for (const std::string& staged : staged_columns_) {
      const std::string target = staged.substr(0, staged.empty() ? 0 : staged.size() - 1);
      if (target.empty() || !contains(principal_columns, target)) {
        throw Error("The staging table " + temporary_ + " has the column " + staged +
                    ", but the principal table " + principal_ + " has no column " +
                    (target.empty() ? std::string("for it") : target));
      }
    }
  }

  long plain() {
    OwnTransaction transaction(module_);
    db::Query acmDeletaPrincipal("acmDeletaPrincipal", transfer_statements::delete_all(principal_));
    module_.OpenADOQuery(adqTemporaria_);
    acmDeletaPrincipal.execute(module_.adcFuncoesGerais());
    long moved = 0;
    if (!adqTemporaria_.is_empty()) {
      boAtualiza = true;
      moved = copy_rows(nullptr);
      acmDeletaTemporaria_.execute(module_.adcFuncoesGerais());
    }
    transaction.commit();
    return moved;
  }

  long mesa() {
    if (principal_ != "MESA") {
      throw Error("The table of tables strategy moves rows into MESA, not into " + principal_);
    }
    for (const KeyColumn& key : kMesaKey) {
      if (!contains(staged_columns_, key.staged)) {
        throw Error("The staging table " + temporary_ + " has no column " + key.staged);
      }
    }
    OwnTransaction transaction(module_);
    module_.OpenADOQuery(adqTemporaria_);
    if (adqTemporaria_.is_empty()) return 0;
    module_.statement("acmDeletaPrincipalMesa").execute(module_.adcFuncoesGerais());
    db::Query& adqMesa = module_.statement("adqMesa");
    module_.OpenADOQuery(adqMesa);
    const auto kept = ClientDataSet::from_rows(adqMesa.rows().columns, adqMesa.rows().rows);
    boAtualiza = true;
    const long moved = copy_rows(kept.get());
    acmDeletaTemporaria_.execute(module_.adcFuncoesGerais());
    transaction.commit();
    return moved;
  }

 private:
  // Inserts every staged row into the principal table, except those whose table key a kept table
  // has (when `kept` is given). The destination holds the principal table's columns as they are,
  // so every value reaches the database with the type it was read with.
  long copy_rows(ClientDataSet* kept) {
    module_.OpenADOQuery(adqPrincipal_);
    const std::vector<std::string>& columns = adqPrincipal_.rows().columns;
    std::vector<FieldDef> fields;
    for (const std::string& column : columns) fields.push_back({column, FieldType::Variant, 0});
    ClientDataSet destination;
    destination.CreateDataSet(fields);
    db::Query insert("acmInserePrincipal", transfer_statements::insert_row(principal_, columns));
    // Every table a transfer brings in is marked as transferred, also when the loader staged no
    // status: a table without the mark would count as the store's own and never be replaced.
    const bool marks_origin = contains(columns, kOriginMark);

    long moved = 0;
    for (adqTemporaria_.first(); !adqTemporaria_.eof(); adqTemporaria_.next()) {
      if (kept != nullptr && kept->Locate("CDFILIAL;CDLOJA;NRMESA", staged_mesa_key())) continue;
      destination.Append();
      AtualizaTabela(destination, adqTemporaria_);
      if (marks_origin) destination.FieldByName(kOriginMark).set(Variant(kTransferred));
      destination.Post();
      for (const std::string& column : columns) {
        insert.set_param(column, destination.FieldByName(column).Value());
      }
      insert.execute(module_.adcFuncoesGerais());
      destination.EmptyDataSet();  // one row at a time: memory stays flat however many are staged
      ++moved;
    }
    return moved;
  }

  Variant staged_mesa_key() const {
    std::vector<Variant> values;
    for (const KeyColumn& key : kMesaKey) values.push_back(adqTemporaria_.field(key.staged));
    return Variant::array_of(std::move(values));
  }

  TrdmFuncoesGeral& module_;
  const std::string temporary_;
  const std::string principal_;
  db::Query adqTemporaria_;
  db::Query adqPrincipal_;
  db::Query acmDeletaTemporaria_;
  const std::vector<std::string> staged_columns_;
};

}  // namespace

long TransfereDados(TrdmFuncoesGeral& module, const std::string& temporary,
                    const std::string& principal, const std::string& /*third*/,
                    const std::string& /*fourth*/) {
  RowTransfer transfer(module, temporary, principal);
  // Only the exact name takes the table-of-tables path: "mesa" is moved as a plain table.
  return principal == "MESA" ? transfer.mesa() : transfer.plain();
}

long InsereTabela(TrdmFuncoesGeral& module, const std::string& temporary,
                  const std::string& principal, const std::string& /*unused1*/,
                  const std::string& /*unused2*/) {
  return RowTransfer(module, temporary, principal).plain();
}

long InsereTabelaMesa(TrdmFuncoesGeral& module, const std::string& temporary,
                      const std::string& principal, const std::string& /*unused1*/,
                      const std::string& /*unused2*/) {
  return RowTransfer(module, temporary, principal).mesa();
}

}  // namespace zel
