#include "module/proximo_codigo.h"

#include <algorithm>

#include "core/error.h"
#include "core/rounding.h"
#include "db/connection.h"
#include "db/value_text.h"
#include "module/funcoes_geral.h"

namespace zel {

namespace {
// Joins key parts with a character no code holds.
std::string key_of(std::initializer_list<std::string> parts) {
  std::string key;
  for (const std::string& p : parts) {
    if (!key.empty()) key += '|';
    key += p;
  }
  return key;
}
// A number taken outside a transaction is a commit of its own, and it need not wait for the disk:
// the write-ahead log is written in order, so the next commit synced in full (the sale's that
// carries the number, or any other) puts the number's commit on disk with it. A process that dies
// loses nothing (the commit is in the log the database keeps); only a machine that stops before
// any later synced commit can lose it, and then no recorded row carries the number. This spares
// two of a closing's three waits for the disk. PostgreSQL is told so by the statement
// (acmReserveNumbersOwnCommit); SQLite by the connection's setting, for the statement's time.
class NumberCommitWithoutSync {
 public:
  explicit NumberCommitWithoutSync(db::Connection& connection) {
    if (connection.engine() != db::Engine::SQLite || connection.in_transaction()) return;
    connection.execute_script("PRAGMA synchronous=NORMAL");
    connection_ = &connection;
  }
  ~NumberCommitWithoutSync() {
    if (!connection_) return;
    try {
      // The session's setting for every other commit (the connection's set-up).
      connection_->execute_script("PRAGMA synchronous=FULL");
    } catch (const std::exception&) {
      // Guarded: a connection that cannot take a pragma is broken; the module connects again
      // (and sets FULL) before its next statement.
      connection_->close();
    }
  }
  NumberCommitWithoutSync(const NumberCommitWithoutSync&) = delete;
  NumberCommitWithoutSync& operator=(const NumberCommitWithoutSync&) = delete;

 private:
  db::Connection* connection_ = nullptr;
};

}  // namespace

TdtmZelProxCodigo::TdtmZelProxCodigo(TrdmFuncoesGeral& module)
    : module_(module),
      reserve_numbers_("acmReserveNumbers"),
      reserve_own_commit_("acmReserveNumbersOwnCommit") {}

// Why this is safe:
// - The reservation runs on the module's own connection. With no transaction open, the upsert
//   is a transaction by itself and is committed before the number is handed out, so no later
//   call, in this process or another, and no restart after the process died can see the old last
//   number again (on SQLite the commit reaches the disk with the next synced one, see above).
// - Two processes reserving for the same key at the same moment take turns: PostgreSQL locks
//   the key's row for the upsert, SQLite lets one writer at a time hold the write lock (the
//   busy timeout makes the other wait). Each reads the last number the other committed.
// - Inside the module's open transaction the upsert joins that transaction. Using a second
//   connection instead would deadlock: on SQLite it could never get the write lock our own
//   transaction holds, and on PostgreSQL it would queue behind our own lock on the key's row.
//   Joining means a rollback also returns the number; that is harmless, because the rollback
//   also removes every row that carried it, and until then the row lock keeps other processes
//   from taking it.
int64_t TdtmZelProxCodigo::reserve(const std::string& series, const std::string& key, int count) {
  const int64_t block = std::max(count, 1);
  db::Connection& connection = module_.adcFuncoesGerais();
  db::Query& reservation = connection.in_transaction() ? reserve_numbers_ : reserve_own_commit_;
  const NumberCommitWithoutSync unsynced(connection);
  reservation.set_param("CDSERIE", series);
  reservation.set_param("CDCHAVE", key);
  reservation.set_param("QTRESERVA", block);
  module_.OpenADOQuery(reservation);
  if (reservation.is_empty()) throw DatabaseError("Numbering: no number for " + key);
  const int64_t last = reservation.as_integer("NRULTIMO");
  reservation.close();
  return last - block + 1;
}

std::string TdtmZelProxCodigo::PrxPedidoVenda(const std::string& branch,
                                              const std::string& cash_register, int count,
                                              const std::string& /*origin*/) {
  return Ajusta(std::to_string(reserve("VENDA", key_of({branch, cash_register}), count)), 10);
}

std::string TdtmZelProxCodigo::PrxMovCaixa(const std::string& branch,
                                           const std::string& cash_register, DateTime opening,
                                           int count) {
  const std::string key = key_of({branch, cash_register, db::date_time_text(opening)});
  return Ajusta(std::to_string(reserve("MOVCAIXA", key, count)), 10);
}

std::string TdtmZelProxCodigo::PrxMovClie(const std::string& customer, int count,
                                          const std::string& /*text*/) {
  return Ajusta(std::to_string(reserve("MOVICLIE", customer, count)), 10);
}

std::string TdtmZelProxCodigo::PrxDocNFiscEcf(const std::string& printer_serial) {
  return Ajusta(std::to_string(reserve("DOCNFISCECF", printer_serial, 1)), 6);
}

}  // namespace zel
