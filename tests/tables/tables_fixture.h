#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "module/funcoes_geral.h"
#include "restaurant_floor.h"
#include "support/engines.h"

namespace zel::tables_test {

// A test of the table and tab service on one engine: the module pointed at a fresh database, the
// restaurant floor of the test in it, and the day's sale log in a folder of its own.
class TablesTest : public test_support::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh database and floor for the next case of a table of cases.
  void restart() {
    TearDown();
    SetUp();
  }

  TrdmFuncoesGeral& module() { return *module_; }
  // The floor as the module's connection sees it (inside its transaction, when one is open).
  RestaurantFloor& floor() { return *floor_; }
  // The floor through a connection of its own: what it sees is committed.
  RestaurantFloor& committed() { return *committed_; }

  // The closing's paid and cancelled items, as a closing leaves them in the module.
  void paid(const std::vector<PaidItem>& items);
  void cancelled(const std::vector<PaidItem>& items);

  // The messages of the sale log written during the test, without their time stamps.
  std::vector<std::string> sale_log() const;

  // Every later statement on the table fails, as a database error would.
  void break_table(const std::string& table);

 private:
  TrdmFuncoesGeral* module_ = nullptr;
  std::unique_ptr<RestaurantFloor> floor_;
  std::unique_ptr<RestaurantFloor> committed_;
  std::string home_;
  std::string saved_home_;
};

}  // namespace zel::tables_test
