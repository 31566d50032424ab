/*
 * Names each engine, looks up parameter values by name, and opens a connection by choosing a
 * driver from the URL prefix.
 */
#include "db/connection.h"

#include "core/error.h"
#include "core/text.h"
#include "db/postgres_connection.h"
#include "db/sqlite_connection.h"
#include "db/value_text.h"

namespace zel::db {

const char* engine_name(Engine engine) {
  return engine == Engine::SQLite ? "SQLITE" : "POSTGRESQL";
}

const Variant* find_named_value(const std::vector<NamedValue>& params, const std::string& name,
                                size_t hint) {
  // The hinted slot must match exactly. Otherwise the first case-insensitive match in the list
  // wins.
  if (hint < params.size() && params[hint].name == name) return &params[hint].value;
  for (const NamedValue& p : params) {
    if (SameText(p.name, name)) return &p.value;
  }
  return nullptr;
}

std::unique_ptr<Connection> Connection::open(const std::string& url) {
  std::unique_ptr<Connection> connection;
  // rfind(prefix, 0) == 0 is a prefix test. substr(7) drops the seven characters of "sqlite:" and
  // leaves the path.
  if (url.rfind("sqlite:", 0) == 0) {
    connection = std::make_unique<SqliteConnection>(url.substr(7));
  } else if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
    connection = std::make_unique<PostgresConnection>(url);
  } else {
    throw DatabaseError("Unknown database URL '" + url_without_password(url) +
                        "': use sqlite:PATH or postgresql://…");
  }
  // If set-up throws, the unique_ptr destroys the new connection.
  connection->set_up_session();
  return connection;
}

}  // namespace zel::db
