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
