#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/query.h"
#include "module/module_state.h"

namespace zel {

// The service module: the one connection `adcFuncoesGerais`, its single transaction, the
// statement components every area runs, and the state the areas share between calls. It is a
// facade: each exported operation is a short method that hands the work to its area's class.
class TrdmFuncoesGeral {
 public:
  TrdmFuncoesGeral();
  ~TrdmFuncoesGeral();
  TrdmFuncoesGeral(const TrdmFuncoesGeral&) = delete;
  TrdmFuncoesGeral& operator=(const TrdmFuncoesGeral&) = delete;

  // The module instance of the plain exported functions: creates `rdmFuncoesGeral` on first use.
  static TrdmFuncoesGeral& instance();
  // Destroys the instance and clears `rdmFuncoesGeral` (the tax estimate does this when it ends).
  static void destroy_instance();

  // The connection, connected on first use. Every connect takes its URL from the before-connect
  // step (_GetStringConexZel, or the URL set with use_database) and runs the session set-up.
  db::Connection& adcFuncoesGerais();
  bool connected() const;
  // The database could not be reached since the loss was last forgotten: a connect failed, or the
  // connection in use (or one closed since) was cut by the server or the network. A front door
  // asks it when a call ends, to tell a refused request from one the database could not serve.
  // A broken connection is never replaced
  // behind the caller's back: every statement on it fails until MtsDataModuleDeactivate closes it,
  // so nothing of a transaction it held can run outside that transaction on a new connection.
  bool database_lost() const;
  // Forgets an earlier loss once a broken connection has been closed (the start of a request).
  void forget_database_loss() { database_lost_ = false; }
  // At the start of a front door's call: a broken connection that holds no transaction is closed
  // and the loss forgotten, so the call connects again. One that still holds a transaction stays
  // until the caller rolls back, or its commit would find nothing to commit and report success.
  void recover_lost_connection();
  // Pins the URL of every later connect (the --db option of the front doors, tests). Empty text
  // returns to _GetStringConexZel. Closes an open connection whose URL differs.
  void use_database(const std::string& url);
  const std::string& database_override() const { return database_override_; }

  void adcFuncoesGeraisBeforeConnect();
  void adcFuncoesGeraisAfterConnect();
  void MtsDataModuleActivate();
  void MtsDataModuleDeactivate();

  // One transaction at most: StartTrans joins an open one; Commit and Rollback are silent no-ops
  // without one.
  void StartTrans();
  void CommitTrans();
  void RollbackTrans();
  bool InTransaction() const;

  // The statement component of that name, created on first use and kept for the life of the
  // module (its parameter values persist between calls).
  db::Query& statement(const std::string& component_name);
  // Closes the query and opens it again with the current parameter values.
  void OpenADOQuery(db::Query& query);
  // When connected, closes every statement component; otherwise does nothing.
  void CloseADOQuery();

  // "SQLITE" or "POSTGRESQL"; callers compare it with "ORACLE".
  std::string UsedDatabase();

  // State shared between operations.
  ClosingDataSets datasets;
  CurrentSale current_sale;
  NfceConfig nfce;
  NfceResult nfce_result;
  NfceReplies nfce_replies;
  // The store's cash-back platform settings (`getDadosGCOM`), loaded by the closing or the door of
  // getDadosGCOM and read by GeraCashBackGCOM. Null until loaded.
  std::shared_ptr<ClientDataSet> cdsDadosGCOM;
  // When this instance last deleted expired closing keys (seconds since 1970; 0: not yet).
  int64_t closing_keys_pruned_at = 0;

 private:
  std::unique_ptr<db::Connection> connection_;
  std::string connection_string_;  // set by the before-connect step
  std::string database_override_;
  bool database_lost_ = false;
  std::map<std::string, std::unique_ptr<db::Query>> statements_;
};

}  // namespace zel
