// Who may call what, as the registry declares it and the doors check it before a call runs.
#include <gtest/gtest.h>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "support/examples.h"

namespace zel::api {
namespace {

bool test_only(const std::string& name) {
  return name.rfind("zelTest", 0) == 0;
}

// Every operation says who may call it, and every branch place it names is one of its own
// parameters (a place it does not take would leave a branch-limited caller's calls unchecked).
TEST(OperationAccess, EveryOperationDeclaresItsRoleAndItsBranchPlaces) {
  const Registry& registry = Registry::instance();
  for (const std::string& name : registry.names()) {
    const OperationSpec* op = registry.find(name);
    if (test_only(op->name)) continue;
    EXPECT_TRUE(op->access.declared) << op->name << " declares no role";
    for (const BranchPlace& place : op->access.branch) {
      if (place.kind == BranchPlace::Kind::ClosingDataSets) continue;
      bool taken = false;
      for (const ParamSpec& param : op->params) taken = taken || param.name == place.parameter;
      EXPECT_TRUE(taken) << op->name << " reads its branch from " << place.describe();
    }
  }
  // What a register's credentials must never reach, and what they must.
  const std::pair<const char*, Role> roles[] = {
      {"TransfereDados", Role::Admin},          {"InsereTabela", Role::Admin},
      {"InsereTabelaMesa", Role::Admin},        {"DeletaCache", Role::Admin},
      {"ExisteRegistro", Role::Admin},          {"CalcTicketMedio", Role::Manager},
      {"setConcluiFechamento", Role::Register}, {"setGeraVendas", Role::Register},
      {"setLimpaMesaGeral", Role::Register},    {"VerificaVenda", Role::Register},
      {"AtualizaVendaSat", Role::Register},     {"SetGeraDevolucao", Role::Register},
      {"CalculoIcmsDFederal", Role::Register},  {"IntegraPagerDig", Role::Register},
      {"CommitTrans", Role::Register},          {"Trunc2", Role::Register}};
  for (const auto& [name, role] : roles) {
    ASSERT_NE(registry.find(name), nullptr) << name;
    EXPECT_EQ(registry.find(name)->access.role, role) << name;
  }
}

// The checks themselves, without a server: a role below the operation's, a branch argument, an
// array element and the closing's data sets of another branch are refused before the call runs;
// a caller limited to no branch passes.
TEST(OperationAccess, TheCheckRefusesBeforeAnythingRuns) {
  const Caller cashier{"caixa-01", Role::Register, {"0001"}};
  const Caller chain_manager{"gerente", Role::Manager, {}};
  struct Case {
    const char* name;
    std::string operation;
    Json request;
    const Caller* caller;
    const char* refusal;  // empty: allowed
  };
  Json closing = test_support::example_json("table_order.json");
  Json other_items = closing;
  for (Json& row : other_items["datasets"]["cdsItensVenda"]) row["CDFILIAL"] = "0002";
  Json other_parameter = closing["params"];
  other_parameter[5] = "0002";
  const Json output = Json::array({"", "", "", ""});
  const Case cases[] = {
      {"a register's lookup", "CalcVrTotVenda", Json::array({"0001", "001", "1"}), &cashier, ""},
      {"another branch by argument", "CalcVrTotVenda", Json::array({"0002", "001", "1"}), &cashier,
       "CalcVrTotVenda for branch \"0002\" refused: the credential \"caixa-01\" acts "
       "only for branch 0001"},
      {"an empty branch", "VerificaVenda", Json::array({"", "01", "1"}), &cashier, "branch \"\""},
      {"a manager's report", "CalcTicketMedio",
       Json::array({"0001", "01", nullptr, "2026-12-01T00:00:00"}), &cashier,
       "CalcTicketMedio needs the role manager: the credential \"caixa-01\" has the role "
       "register"},
      {"any branch for a caller without limits", "CalcVrTotVenda",
       Json::array({"0002", "001", "1"}), &chain_manager, ""},
      {"an admin's transfer", "TransfereDados", Json::array({"A", "B", "", ""}), &chain_manager,
       "needs the role admin"},
      {"its own closing", "setConcluiFechamento",
       Json{{"args", {closing["params"], output}}, {"datasets", closing["datasets"]}}, &cashier,
       ""},
      {"a closing whose items are of another branch", "setConcluiFechamento",
       Json{{"args", {closing["params"], output}}, {"datasets", other_items["datasets"]}}, &cashier,
       "branch \"0002\""},
      {"a closing whose branch parameter is another", "setConcluiFechamento",
       Json{{"args", {other_parameter, output}}, {"datasets", closing["datasets"]}}, &cashier,
       "branch \"0002\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallOptions options;
    options.caller = c.caller;
    if (!*c.refusal) {
      EXPECT_NO_THROW(prepare(c.operation, c.request, options));
      continue;
    }
    try {
      prepare(c.operation, c.request, options);
      ADD_FAILURE() << "allowed";
    } catch (const AccessError& e) {
      EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
  }

  // The closing document of `zel close` and POST /v1/close.
  const ClosingDocument own = parse_closing_document(closing);
  EXPECT_NO_THROW(check_closing_access(own, cashier));
  const ClosingDocument elsewhere = parse_closing_document(other_items);
  EXPECT_THROW(check_closing_access(elsewhere, cashier), AccessError);
  EXPECT_NO_THROW(check_closing_access(elsewhere, chain_manager));
}

}  // namespace
}  // namespace zel::api
