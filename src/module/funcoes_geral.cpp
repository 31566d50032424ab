/*
 * Implements the service module singleton and its single, lazily opened connection.
 * adcFuncoesGerais connects on demand: the before-connect step picks the URL, a failed open marks
 * the database lost, and the after-connect step sets up the session. Transaction calls use that
 * same connection and do nothing when no transaction is open. Statements are cached by name and
 * reopened against the connection by OpenADOQuery. A broken connection is closed only by
 * MtsDataModuleDeactivate, which records the loss.
 */
#include "module/funcoes_geral.h"

#include "core/error.h"
#include "module/exported_variables.h"
#include "module/host_library.h"

namespace zel {
namespace {

// Owns the instance that rdmFuncoesGeral points at; the host unloading the library ends it.
std::unique_ptr<TrdmFuncoesGeral>& owned_instance() {
  static std::unique_ptr<TrdmFuncoesGeral> instance;
  return instance;
}

}  // namespace

TrdmFuncoesGeral::TrdmFuncoesGeral() = default;
TrdmFuncoesGeral::~TrdmFuncoesGeral() = default;

TrdmFuncoesGeral& TrdmFuncoesGeral::instance() {
  if (rdmFuncoesGeral == nullptr) {
    // Only an instance created here is owned; a pointer set elsewhere is returned as it is.
    owned_instance() = std::make_unique<TrdmFuncoesGeral>();
    rdmFuncoesGeral = owned_instance().get();
  }
  return *rdmFuncoesGeral;
}

void TrdmFuncoesGeral::destroy_instance() {
  // An instance not created by instance() is not deleted, only forgotten.
  if (rdmFuncoesGeral == owned_instance().get()) owned_instance().reset();
  rdmFuncoesGeral = nullptr;
}

db::Connection& TrdmFuncoesGeral::adcFuncoesGerais() {
  if (!connected()) {
    adcFuncoesGeraisBeforeConnect();
    // The stale object is dropped before the open, so a failed open leaves connection_ null and
    // connected() false.
    connection_.reset();
    try {
      connection_ = db::Connection::open(connection_string_);
    } catch (const DatabaseError&) {
      database_lost_ = true;
      throw;
    }
    adcFuncoesGeraisAfterConnect();
  }
  return *connection_;
}

bool TrdmFuncoesGeral::connected() const {
  return connection_ && connection_->connected();
}

bool TrdmFuncoesGeral::database_lost() const {
  return database_lost_ || (connection_ && connection_->broken());
}

void TrdmFuncoesGeral::use_database(const std::string& url) {
  // Setting the same URL again keeps the open connection.
  if (url == database_override_) return;
  database_override_ = url;
  // The next statement must reach the database asked for; an open connection elsewhere ends
  // (and with it any transaction it held, rolled back by the engine).
  if (connected() && (url.empty() || url != connection_string_)) MtsDataModuleDeactivate();
}

void TrdmFuncoesGeral::recover_lost_connection() {
  if (!database_lost() || InTransaction()) return;
  MtsDataModuleDeactivate();
  database_lost_ = false;
}

void TrdmFuncoesGeral::adcFuncoesGeraisBeforeConnect() {
  // Re-evaluated on every connect, so a connection closed after a failed sale comes back to the
  // same database the same way.
  connection_string_ = database_override_.empty()
                           ? _GetStringConexZel(system_code_for_executable(executable_file_name()))
                           : database_override_;
}

void TrdmFuncoesGeral::adcFuncoesGeraisAfterConnect() {
  SetADODBSession(*connection_);
}

void TrdmFuncoesGeral::MtsDataModuleActivate() {
  TryConnect(*this);
}

void TrdmFuncoesGeral::MtsDataModuleDeactivate() {
  // The loss is recorded first, because database_lost() cannot see a broken connection once it is
  // reset.
  if (connection_ && connection_->broken()) database_lost_ = true;
  if (connection_) connection_->close();
  connection_.reset();
}

void TrdmFuncoesGeral::StartTrans() {
  db::Connection& connection = adcFuncoesGerais();
  // A second StartTrans inside an open transaction joins it and does not begin another.
  if (!connection.in_transaction()) connection.begin();
}

void TrdmFuncoesGeral::CommitTrans() {
  // InTransaction checks connected() first, so a null connection_ is never dereferenced.
  if (InTransaction()) connection_->commit();
}

void TrdmFuncoesGeral::RollbackTrans() {
  if (InTransaction()) connection_->rollback();
}

bool TrdmFuncoesGeral::InTransaction() const {
  return connected() && connection_->in_transaction();
}

db::Query& TrdmFuncoesGeral::statement(const std::string& component_name) {
  auto& slot = statements_[component_name];
  if (!slot) slot = std::make_unique<db::Query>(component_name);
  return *slot;
}

void TrdmFuncoesGeral::OpenADOQuery(db::Query& query) {
  query.close();
  query.open(adcFuncoesGerais());
}

void TrdmFuncoesGeral::CloseADOQuery() {
  if (!connected()) return;
  for (auto& [name, query] : statements_) query->close();
}

std::string TrdmFuncoesGeral::UsedDatabase() {
  return db::engine_name(adcFuncoesGerais().engine());
}

}  // namespace zel
