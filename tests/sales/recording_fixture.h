#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/variant.h"
#include "db/connection.h"
#include "module/funcoes_geral.h"
#include "sales/order_fixture.h"
#include "sales/sale_numbering.h"
#include "support/engines.h"

namespace zel::sales::testing {

// A statement of the sale tests' fixture files (every tests/sales/*.sql), by its "-- name: "
// line; names are unique across the files.
const std::string& fixture(const std::string& name);

// Numbers handed out in order, as the numbering service does; the first sale-number and
// cash-movement calls can be made to fail. Cash-movement blocks start at `next_movement` and
// reserve `count` numbers.
class CountingNumbering : public SaleNumbering {
 public:
  static int sale_failures;
  static int movement_failures;
  static int next_sale;
  static int next_movement;
  static int next_customer_movement;
  static int next_document;
  // Origins passed to PrxPedidoVenda, in call order.
  static std::vector<std::string> origins;
  static void reset();

  std::string PrxPedidoVenda(const std::string& branch, const std::string& cash_register, int count,
                             const std::string& origin) override;
  std::string PrxMovCaixa(const std::string& branch, const std::string& cash_register,
                          DateTime opening, int count) override;
  std::string PrxMovClie(const std::string& customer, int count, const std::string& text) override;
  std::string PrxDocNFiscEcf(const std::string& printer_serial) override;
};

// One table of a result: values by column name in any case.
struct Table {
  db::RowSet rows;
  size_t size() const { return rows.rows.size(); }
  const Variant& at(size_t row, const std::string& column) const;
  std::string text(size_t row, const std::string& column) const {
    return at(row, column).as_string();
  }
  double number(size_t row, const std::string& column) const { return at(row, column).as_float(); }
  bool null(size_t row, const std::string& column) const { return at(row, column).is_empty(); }
};

// A module on a fresh database of each engine with the reference rows of the sale tests, counting
// numbering and a sale log of its own. Records orders the way the closing hands them over.
class RecordingTest : public test_support::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Records the order the way the closing does and answers the result variable. Data sets put in
  // extra_sets_ (by slot) are handed over too.
  Variant record(const Order& order, Variant result = Variant("antes"));
  // The rows of a fixture query.
  Table read(const std::string& name);

  // The messages of today's sale log, without their time stamps.
  std::vector<std::string> log_lines() const;
  bool logged(const std::string& line) const;

  TrdmFuncoesGeral* module_ = nullptr;
  std::map<int, std::shared_ptr<ClientDataSet>> extra_sets_;
  std::filesystem::path log_folder_;
};

}  // namespace zel::sales::testing
