#include "statements/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "db/named_parameters.h"

namespace zel::statements {
namespace {

TEST(CatalogueTest, EveryStatementHasATextForEachEngineWithTheSameParameters) {
  const auto names = statement_names();
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string& sqlite = statement_text(name, db::Engine::SQLite);
    const std::string& postgresql = statement_text(name, db::Engine::PostgreSQL);
    EXPECT_FALSE(sqlite.empty());
    EXPECT_FALSE(postgresql.empty());
    EXPECT_NE(sqlite.back(), ';');
    for (const std::string* text : {&sqlite, &postgresql}) {
      const size_t last_line = text->rfind('\n');
      EXPECT_NE(text->substr(last_line == std::string::npos ? 0 : last_line + 1).rfind("--", 0), 0u)
          << "ends in a comment line";
    }
    // A caller sets parameters by name whatever the engine.
    auto a = db::parameter_names(sqlite);
    auto b = db::parameter_names(postgresql);
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
  }
}

TEST(CatalogueTest, DialectsAndSharedTextsAreServedByEngine) {
  EXPECT_TRUE(has_statement("adqCalcItemVenda"));
  EXPECT_NE(statement_text("adqCalcItemVenda", db::Engine::SQLite),
            statement_text("adqCalcItemVenda", db::Engine::PostgreSQL));
  EXPECT_EQ(statement_text("adqVerificaVenda", db::Engine::SQLite),
            statement_text("adqVerificaVenda", db::Engine::PostgreSQL));
  EXPECT_EQ(statement_text("acmUpdVrTotVenda", db::Engine::SQLite).rfind("UPDATE VENDA", 0), 0u);
  EXPECT_FALSE(has_statement("adqNaoExiste"));
  EXPECT_THROW(statement_text("adqNaoExiste", db::Engine::SQLite), Error);
}

}  // namespace
}  // namespace zel::statements

namespace zel::statements {
namespace {

TEST(CatalogueTest, MalformedFilesFailWhenParsed) {
  using Files = std::vector<std::pair<std::string_view, std::string_view>>;
  const Files good = {{"a.sql",
                       "-- heading\n-- name: adqA\nSELECT 1;\n"
                       "-- name: adqB\n-- dialect: sqlite\nSELECT 2;\n"
                       "-- dialect: postgresql\nSELECT 3;\n"}};
  EXPECT_EQ(parse_statement_files(good), (std::vector<std::string>{"adqA", "adqB"}));
  // A comment that introduces the next statement is not part of the one before it.
  const Files commented = {{"a.sql",
                            "-- name: adqA\nSELECT 1;\n\n-- the next one\n"
                            "-- name: adqB\nSELECT 2;\n"}};
  EXPECT_EQ(parse_statement_files(commented), (std::vector<std::string>{"adqA", "adqB"}));
  const Files bad[] = {
      {{"a.sql", "-- name: adqA\nSELECT 1;\n"}, {"b.sql", "-- name: adqA\nSELECT 2;\n"}},
      {{"a.sql", "-- name: adqA\n-- dialect: sqlite\nSELECT 1;\n"}},
      {{"a.sql", "-- name: adqA\n-- dialect: oracle\nSELECT 1;\n"}},
      {{"a.sql", "-- name: adqA\n\n"}},
      {{"a.sql", "-- dialect: sqlite\nSELECT 1;\n"}},
      {{"a.sql",
        "-- name: adqA\nSELECT 0;\n-- dialect: sqlite\nSELECT 1;\n"
        "-- dialect: postgresql\nSELECT 2;\n"}},
  };
  for (const Files& files : bad) {
    EXPECT_THROW(parse_statement_files(files), Error) << files.back().second;
  }
}

}  // namespace
}  // namespace zel::statements
