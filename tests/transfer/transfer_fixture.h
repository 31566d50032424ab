#pragma once

// Staging tables and reference rows for the transfer and cache tests, on either engine.

#include <string>
#include <utility>
#include <vector>

#include "db/connection.h"
#include "support/engines.h"

namespace zel::test_support {

class TransferTest : public EngineTest {
 protected:
  enum class Kind { Code, Money, Date };
  using Column = std::pair<std::string, Kind>;

  // A staging table as a loader makes it: the given columns, no key.
  void create_table(const std::string& name, const std::vector<Column>& columns) {
    std::string ddl = "CREATE TABLE " + name + " (";
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) ddl += ", ";
      ddl += columns[i].first + " " + type_of(columns[i].second);
    }
    connection().execute_script(ddl + ")");
  }

  // The staging table of MESA: every column of the table of tables with "1" appended.
  void create_mesa_staging(const std::string& name = "MESATEMP") {
    create_table(name, {{"CDFILIAL1", Kind::Code},
                        {"CDLOJA1", Kind::Code},
                        {"NRMESA1", Kind::Code},
                        {"NMMESA1", Kind::Code},
                        {"IDSTMESAAUX1", Kind::Code}});
  }

  void add_mesa(const std::string& table, const std::string& number, const std::string& name,
                const char* mark) {
    connection().execute(
        "INSERT INTO " + table + " VALUES ('0001', '001', :NR, :NM, NULL, :ID)",
        {{"NR", number}, {"NM", name}, {"ID", mark ? Variant(mark) : Variant::null()}});
  }

  void stage_mesa(const std::string& number, const std::string& name,
                  const std::string& staging = "MESATEMP") {
    connection().execute("INSERT INTO " + staging + " VALUES ('0001', '001', :NR, :NM, 'O')",
                         {{"NR", number}, {"NM", name}});
  }

  // "NRMESA NMMESA IDSTMESAAUX" of every table, in table order, joined by "|".
  std::string mesa_rows() {
    const db::RowSet rows =
        connection().query("SELECT NRMESA, NMMESA, IDSTMESAAUX FROM MESA ORDER BY NRMESA", {});
    std::string out;
    for (const auto& row : rows.rows) {
      if (!out.empty()) out += "|";
      out += row[0].as_string() + " " + row[1].as_string() + " " + row[2].as_string();
    }
    return out;
  }

  int64_t count(const std::string& table) {
    return connection().query("SELECT COUNT(*) AS N FROM " + table, {}).rows[0][0].as_integer();
  }

 private:
  std::string type_of(Kind kind) const {
    const bool lite = engine() == db::Engine::SQLite;
    switch (kind) {
      case Kind::Money:
        return lite ? "REAL" : "DOUBLE PRECISION";
      case Kind::Date:
        return lite ? "DATETIME" : "TIMESTAMP(3)";
      case Kind::Code:
        break;
    }
    return lite ? "TEXT" : "VARCHAR(60)";
  }
};

}  // namespace zel::test_support
