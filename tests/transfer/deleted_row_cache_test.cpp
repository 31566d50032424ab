/*
 * Checks the deleted-row cache: how SeparaString reads one "NAME=value" entry, the known key
 * columns of reference tables and their staged names, how ExisteRegistro looks up a recorded or
 * staged key, and how DeletaCache applies the deletions recorded in DELETECACHE to a local table.
 * Each engine test calls point_module, inserts CAIXA rows and DELETECACHE records, then checks the
 * rows left, the returned counts and the exported variables boAtualiza and stDadosChave. Calls go
 * either straight to the functions or through api::call, by name, with a JSON array of arguments.
 */
#include "transfer/deleted_row_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/dispatcher.h"
#include "core/date_time.h"
#include "core/error.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "support/temporary_home.h"
#include "transfer/cache_keys.h"
#include "transfer_fixture.h"

namespace zel {
namespace {

using test_support::TransferTest;

// The prefix is matched without regard to case ("b=" finds "B=", "CDFILIAL=" finds "cdfilial="),
// but the value keeps its own case. The value runs to the separator or to the end of the text. A
// missing or empty prefix gives an empty string.
TEST(SeparaString, TakesTheValueAfterThePrefixWhateverTheCase) {
  struct Case {
    const char* text;
    const char* prefix;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {"CDFILIAL=0001;CDCAIXA=002;", "CDCAIXA=", ";", "002"},
      {"CDCAIXA=002;CDFILIAL=0001;", "CDFILIAL=", ";", "0001"},
      {"cdfilial=aB01;cdcaixa=x;", "CDFILIAL=", ";", "aB01"},  // value keeps its case
      {"CDFILIAL=0001", "CDFILIAL=", ";", "0001"},             // last entry without ";"
      {"CDFILIAL=0001;", "CDCAIXA=", ";", ""},                 // absent
      {"CDFILIAL=;", "CDFILIAL=", ";", ""},
      {"CDFILIAL=0001;", "", ";", ""},
      {"A=1|B=2|", "b=", "|", "2"},
  };
  for (const Case& c : cases) {
    // Starting from "stale" proves that the output is overwritten even when the expected value is
    // empty.
    std::string result = "stale";
    SeparaString(c.text, c.prefix, result, c.separator);
    EXPECT_EQ(result, c.expected) << c.text << " / " << c.prefix;
  }
}

// cache_key_columns returns null for a table it does not know, and the name must match exactly.
// staged_key_name appends a digit that depends on the table: 1 for CAIXA and 2 for CONFTELA.
TEST(CacheKeys, KnowsTheKeysOfTheReferenceTablesAndTheirStagedNames) {
  ASSERT_NE(cache_key_columns("CAIXA"), nullptr);
  EXPECT_EQ(*cache_key_columns("CAIXA"), (std::vector<std::string>{"CDFILIAL", "CDCAIXA"}));
  EXPECT_EQ(cache_key_columns("ITMENUCONFTE")->size(), 8u);
  EXPECT_EQ(cache_key_columns("caixa"), nullptr);  // names are compared exactly
  EXPECT_EQ(cache_key_columns("VENDA"), nullptr);
  EXPECT_EQ(staged_key_name("CAIXA", "CDCAIXA"), "CDCAIXA1");
  EXPECT_EQ(staged_key_name("CONFTELA", "NRCONFTELA"), "NRCONFTELA2");
}

class DeletedRowCacheTest : public TransferTest {
 protected:
  // The exported variables persist between tests, so they are reset here. "stale" lets a test tell
  // whether stDadosChave was written at all.
  void SetUp() override {
    TransferTest::SetUp();
    boAtualiza = false;
    stDadosChave = "stale";
  }
  void add_caixa(const std::string& branch, const std::string& code) {
    connection().execute("INSERT INTO CAIXA (CDFILIAL, CDCAIXA) VALUES (:F, :C)",
                         {{"F", branch}, {"C", code}});
  }
  // The key is a Variant so that a test can record a null key as well as text.
  void record(const std::string& table, const Variant& key) {
    connection().execute(
        "INSERT INTO DELETECACHE (NMTABLECACHE, DSKEYCACHE, IDDELCACHE) VALUES (:T, :K, 'S')",
        {{"T", table}, {"K", key}});
  }
  // "CDFILIAL/CDCAIXA" of every register, in key order, joined by "|".
  std::string registers() {
    const db::RowSet rows =
        connection().query("SELECT CDFILIAL, CDCAIXA FROM CAIXA ORDER BY CDFILIAL, CDCAIXA", {});
    std::string out;
    for (const auto& row : rows.rows) {
      // The "|" goes only between entries, so an empty CAIXA gives an empty string.
      out += (out.empty() ? "" : "|") + row[0].as_string() + "/" + row[1].as_string();
    }
    return out;
  }
  // The module's current recorded deletion: the first recorded for the table.
  void open_recorded(TrdmFuncoesGeral& module, const std::string& table) {
    // Binding the table name and opening adqDeleteCache positions the module on a recorded
    // deletion, which ExisteRegistro reads in mode "B".
    db::Query& q = module.statement("adqDeleteCache");
    q.set_param("P_NMTABLECACHE", table);
    module.OpenADOQuery(q);
  }
};

// In mode "B" the key entries are matched by name, in any order and case. stDadosChave receives
// the values concatenated in lookup-column order, for example "0001" + "002" = "0001002". A
// missing entry adds nothing, which gives "0001" and no match.
TEST_P(DeletedRowCacheTest, TheRecordedKeyIsFoundWhateverTheOrderAndCaseOfItsEntries) {
  TrdmFuncoesGeral& module = point_module();
  add_caixa("0001", "002");
  struct Case {
    const char* key;
    bool found;
    const char* key_text;
  };
  const Case cases[] = {
      {"CDFILIAL=0001;CDCAIXA=002;", true, "0001002"},
      {"CDCAIXA=002;CDFILIAL=0001;", true, "0001002"},
      {"cdfilial=0001;cdCaixa=002;", true, "0001002"},
      {"CDFILIAL=0001;", false, "0001"},  // an entry missing: no row has an empty register
      {"CDFILIAL=0001;CDCAIXA=003;", false, "0001003"},
  };
  // The local data is opened once, with no filter, and reused by every case.
  const auto local = open_local_data(module, "CAIXA", "");
  for (const Case& c : cases) {
    // Emptying DELETECACHE before each case makes the newly recorded key the one the query opens
    // on.
    connection().execute("DELETE FROM DELETECACHE", {});
    record("CAIXA", Variant(c.key));
    open_recorded(module, "CAIXA");
    EXPECT_EQ(ExisteRegistro(module, "B", nullptr, *local, "CAIXA", "CDFILIAL;CDCAIXA"), c.found)
        << c.key;
    EXPECT_EQ(stDadosChave, c.key_text) << c.key;
  }
  // A table with no known key columns is reported as absent rather than rejected. A lookup that
  // covers only part of CAIXA's key throws.
  EXPECT_FALSE(ExisteRegistro(module, "B", nullptr, *local, "VENDA", "CDFILIAL"));
  EXPECT_THROW(ExisteRegistro(module, "B", nullptr, *local, "CAIXA", "CDFILIAL"), Error);
}

// In mode "A" the key values come from the JSON rows passed in, which use the staged names
// (CDFILIAL1, NRCONFTELA2) in place of the lookup columns.
TEST_P(DeletedRowCacheTest, AStagedRowIsLookedUpUnderItsStagedNames) {
  point_module();
  add_caixa("0001", "002");
  connection().execute("INSERT INTO CONFTELA (CDFILIAL, NRCONFTELA) VALUES ('0001', '07')", {});
  const char* staged_caixa = R"([{"CDFILIAL1": "0001", "CDCAIXA1": "002"}])";
  // "02" does not match the stored "002", so values are compared as text with no padding.
  const char* staged_other_caixa = R"([{"CDFILIAL1": "0001", "CDCAIXA1": "02"}])";
  const char* staged_conftela = R"([{"CDFILIAL2": "0001", "NRCONFTELA2": "07"}])";
  struct Case {
    const char* source;
    const char* table;
    const char* lookup;
    bool found;
  };
  const Case cases[] = {
      {staged_caixa, "CAIXA", "CDFILIAL;CDCAIXA", true},
      {staged_other_caixa, "CAIXA", "CDFILIAL;CDCAIXA", false},
      {staged_conftela, "CONFTELA", "CDFILIAL;NRCONFTELA", true},
      {staged_caixa, "VENDA", "CDFILIAL;CDCAIXA", false},  // no known key columns
  };
  for (const Case& c : cases) {
    const api::Json request = {"A", api::Json::parse(c.source), c.table, "", c.table, c.lookup};
    EXPECT_EQ(api::call("ExisteRegistro", request)["result"], c.found) << c.source;
  }
  // None of the mode "A" calls writes stDadosChave.
  EXPECT_EQ(stDadosChave, "stale");  // mode A leaves the key text alone
}

// "0001" + "002" and "00010" + "02" both concatenate to "0001002". Only the row whose individual
// columns match is deleted. The result of 2 counts 0001/002 and 0002/001: 0003 is excluded by the
// filter, and 0009 matches no row.
TEST_P(DeletedRowCacheTest, DeletesExactlyTheRecordedRowsEvenWhenConcatenationsCollide) {
  TrdmFuncoesGeral& module = point_module();
  add_caixa("0001", "002");
  add_caixa("00010", "02");  // the same concatenated key text, 0001002
  add_caixa("0002", "001");
  add_caixa("0003", "001");
  record("CAIXA", Variant("CDFILIAL=0001;CDCAIXA=002;"));
  record("CAIXA", Variant("CDCAIXA=001;CDFILIAL=0002;"));
  record("CAIXA", Variant("CDFILIAL=0003;CDCAIXA=001;"));  // outside the local data's filter
  record("CAIXA", Variant("CDFILIAL=0009;CDCAIXA=001;"));  // not in the store

  // The return value counts the rows actually deleted. boAtualiza is set, and no transaction is
  // left open afterwards.
  EXPECT_EQ(DeletaCache(module, "CAIXA", "CDFILIAL;CDCAIXA", "CAIXA", "CDFILIAL <> '0003'"), 2);
  EXPECT_EQ(registers(), "00010/02|0003/001");
  EXPECT_TRUE(boAtualiza);
  EXPECT_FALSE(module.InTransaction());

  // The table name in lower case reaches the same recorded deletions; without the filter the one
  // left out before is applied too.
  record("CAIXA", Variant("CDFILIAL=00010;CDCAIXA=02;"));
  EXPECT_EQ(api::call("DeletaCache",
                      api::Json::parse(R"(["caixa", "CDFILIAL;CDCAIXA", "caixa", ""])"))["result"],
            2);
  EXPECT_EQ(registers(), "");
}

TEST_P(DeletedRowCacheTest, NothingRecordedOrAnUnknownTableDeletesNothing) {
  TrdmFuncoesGeral& module = point_module();
  add_caixa("0001", "002");
  // With nothing recorded the local data is not read: a filter that would not compile goes
  // unnoticed.
  EXPECT_EQ(DeletaCache(module, "CAIXA", "CDFILIAL;CDCAIXA", "CAIXA", "NOSUCHFIELD = 1"), 0);

  // VENDA has no known key columns, so its recorded deletion removes nothing and boAtualiza stays
  // false.
  record("VENDA", Variant("CDFILIAL=0001;CDCAIXA=002;"));
  EXPECT_EQ(DeletaCache(module, "VENDA", "CDFILIAL;CDCAIXA", "CAIXA", ""), 0);
  EXPECT_EQ(registers(), "0001/002");
  EXPECT_FALSE(boAtualiza);
}

// The local table must be a bare name of an existing table, the lookup must cover the table's key,
// and a filter that does not compile throws. The empty "mentions" accepts any message. Every
// failure leaves CAIXA whole.
TEST_P(DeletedRowCacheTest, BadInputIsRefusedBeforeAnythingIsDeleted) {
  TrdmFuncoesGeral& module = point_module();
  add_caixa("0001", "002");
  add_caixa("0001", "003");
  record("CAIXA", Variant("CDFILIAL=0001;CDCAIXA=002;"));
  struct Case {
    const char* also_recorded;  // nullptr: nothing more
    const char* lookup;
    const char* local_table;
    const char* filter;
    const char* mentions;
  };
  const Case cases[] = {
      {nullptr, "CDFILIAL;CDCAIXA", "CAIXA WHERE 1=1", "", "not a table name"},
      {nullptr, "CDFILIAL;CDCAIXA", "NOSUCHTABLE", "", "not a table of the database"},
      {nullptr, "CDFILIAL", "CAIXA", "", "key columns"},
      {nullptr, "CDFILIAL;CDCAIXA", "CAIXA", "CDFILIAL = ", ""},
  };
  for (const Case& c : cases) {
    if (c.also_recorded != nullptr) record("CAIXA", Variant(c.also_recorded));
    try {
      DeletaCache(module, "CAIXA", c.lookup, c.local_table, c.filter);
      ADD_FAILURE() << c.lookup << " " << c.local_table << " was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    EXPECT_EQ(registers(), "0001/002|0001/003") << c.local_table;
    // Removes any records a case added and keeps the base one, so each case starts from the same
    // DELETECACHE.
    connection().execute("DELETE FROM DELETECACHE WHERE DSKEYCACHE <> 'CDFILIAL=0001;CDCAIXA=002;'",
                         {});
  }
  EXPECT_FALSE(boAtualiza);
}

// A recorded deletion whose key cannot be read is one bad record, not a bad run: it is skipped
// with a line that names it, and every other recorded deletion is applied.
TEST_P(DeletedRowCacheTest, ARecordedDeletionThatCannotBeReadIsSkippedAndLogged) {
  TrdmFuncoesGeral& module = point_module();
  test_support::TemporaryHome home("deleted-row-cache");
  add_caixa("0001", "002");
  add_caixa("0001", "003");
  add_caixa("0001", "004");
  // These five records mix two unreadable texts, a null key and two good keys.
  record("CAIXA", Variant("CDFILIAL0001CDCAIXA003"));
  record("CAIXA", Variant("CDFILIAL=0001;CDCAIXA=002;"));
  record("CAIXA", Variant::null());
  record("CAIXA", Variant("CDFILIAL=0001 CDCAIXA=003"));
  record("CAIXA", Variant("CDCAIXA=004;CDFILIAL=0001;"));

  // Only 002 and 004 have readable records. 003 stays because both of its records are malformed.
  EXPECT_EQ(DeletaCache(module, "CAIXA", "CDFILIAL;CDCAIXA", "CAIXA", ""), 2);
  EXPECT_EQ(registers(), "0001/003");
  EXPECT_TRUE(boAtualiza);
  EXPECT_FALSE(module.InTransaction());

  // Reads the sale log for the current date and keeps only the lines that mention DeletaCache.
  std::ifstream in(sale_log_path(DateTime::now()), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> skipped;
  for (const std::string& line : Split(text.str(), '\n')) {
    if (line.find("DeletaCache") != std::string::npos) skipped.push_back(line);
  }
  // There is one line per skipped record, in recorded order. The unreadable texts appear quoted,
  // the null appears as "no key", and every line names the table.
  ASSERT_EQ(skipped.size(), 3u) << text.str();
  EXPECT_NE(skipped[0].find("'CDFILIAL0001CDCAIXA003'"), std::string::npos) << skipped[0];
  EXPECT_NE(skipped[1].find("no key"), std::string::npos) << skipped[1];
  EXPECT_NE(skipped[2].find("'CDFILIAL=0001 CDCAIXA=003'"), std::string::npos) << skipped[2];
  for (const std::string& line : skipped) {
    EXPECT_NE(line.find("CAIXA"), std::string::npos) << line;
  }
}

// A host calls the cache with the table, its lookup columns and the local data; a filter on the
// local data is the project's addition and may be left out.
TEST_P(DeletedRowCacheTest, TheFilterOnTheLocalDataMayBeLeftOut) {
  point_module();
  add_caixa("0001", "002");
  add_caixa("0002", "002");
  record("CAIXA", Variant("CDFILIAL=0001;CDCAIXA=002;"));
  record("CAIXA", Variant("CDFILIAL=0002;CDCAIXA=002;"));
  const auto deleted = [](const char* request) {
    return api::call("DeletaCache", api::Json::parse(request))["result"];
  };
  // Four arguments apply the filter, so only 0002/002 goes. Three arguments apply every recorded
  // deletion.
  EXPECT_EQ(deleted(R"(["CAIXA", "CDFILIAL;CDCAIXA", "CAIXA", "CDFILIAL = '0002'"])"), 1);
  EXPECT_EQ(registers(), "0001/002");
  EXPECT_EQ(deleted(R"(["CAIXA", "CDFILIAL;CDCAIXA", "CAIXA"])"), 1);
  EXPECT_EQ(registers(), "");
  // Two arguments, or a fifth one, are refused as a bad request.
  for (const char* request : {R"(["CAIXA", "CDFILIAL;CDCAIXA"])",
                              R"(["CAIXA", "CDFILIAL;CDCAIXA", "CAIXA", "", ""])"}) {
    EXPECT_THROW(api::call("DeletaCache", api::Json::parse(request)), api::RequestError) << request;
  }
}

ZEL_ENGINE_TEST_SUITE(DeletedRowCacheTest);

}  // namespace
}  // namespace zel
