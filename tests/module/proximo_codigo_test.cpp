/*
 * Tests TdtmZelProxCodigo handing out sequential codes through a module's connection. Each counter
 * is kept per key and zero-padded to its own width. Reserving a block returns its first number.
 * Outside a module transaction a number is committed at once, while inside one it rolls back with
 * the transaction. The engine's durability setting is checked to be back at full after each
 * reservation. Two forked processes drawing from one register must never receive the same number.
 */
#include "module/proximo_codigo.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "module/funcoes_geral.h"
#include "support/engines.h"

namespace zel {
namespace {

using test_support::EngineTest;

// It adds nothing to EngineTest and is instantiated per engine below.
class ProximoCodigoTest : public EngineTest {};

// PrxPedidoVenda counts per filial and register at ten digits, and "SRV" shares the same sequence.
// PrxMovCaixa reserves a block and returns its start: 3 gives 1 (covering 1 to 3), 2 gives 4, 0 is
// counted as one and gives 6, and the next call gives 7. A new opening date restarts at 1.
// PrxDocNFiscEcf uses six digits.
TEST_P(ProximoCodigoTest, NumbersFollowEachOtherPerKeyAtTheirWidths) {
  TrdmFuncoesGeral& module = point_module();
  TdtmZelProxCodigo numbers(module);
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000001");
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, "SRV"), "0000000002");  // one sequence
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "002", 1, ""), "0000000001");
  EXPECT_EQ(numbers.PrxPedidoVenda("0002", "001", 1, ""), "0000000001");

  const DateTime opening = DateTime::encode(2026, 12, 7, 8, 0, 0);
  EXPECT_EQ(numbers.PrxMovCaixa("0001", "001", opening, 3), "0000000001");  // 1, 2, 3
  EXPECT_EQ(numbers.PrxMovCaixa("0001", "001", opening, 2), "0000000004");  // 4, 5
  EXPECT_EQ(numbers.PrxMovCaixa("0001", "001", opening, 0), "0000000006");  // at least one
  EXPECT_EQ(numbers.PrxMovCaixa("0001", "001", opening, 1), "0000000007");
  EXPECT_EQ(numbers.PrxMovCaixa("0001", "001", DateTime::encode(2026, 12, 8, 8, 0, 0), 1),
            "0000000001");

  EXPECT_EQ(numbers.PrxMovClie("C1", 1, ""), "0000000001");
  EXPECT_EQ(numbers.PrxMovClie("C1", 1, ""), "0000000002");
  EXPECT_EQ(numbers.PrxDocNFiscEcf("BE0123"), "000001");
  EXPECT_EQ(numbers.PrxDocNFiscEcf("BE0123"), "000002");
}

// The number is committed by the call itself. The empty rollback cannot undo it, and a second
// module on the same URL continues at 2.
TEST_P(ProximoCodigoTest, ANumberTakenOutsideATransactionIsCommittedAtOnce) {
  TrdmFuncoesGeral& module = point_module();
  EXPECT_EQ(TdtmZelProxCodigo(module).PrxPedidoVenda("0001", "001", 1, ""), "0000000001");
  module.StartTrans();
  module.RollbackTrans();
  // Another host, another module, sees it taken.
  TrdmFuncoesGeral other;
  other.use_database(database().url());
  EXPECT_EQ(TdtmZelProxCodigo(other).PrxPedidoVenda("0001", "001", 1, ""), "0000000002");
  // The number's own commit skips the wait for the disk; every other commit of the connection
  // (the sale's) still waits for it in full, the transaction a number joins too.
  const bool sqlite = module.adcFuncoesGerais().engine() == db::Engine::SQLite;
  // This reads the current commit durability of the module's connection. SQLite reports
  // synchronous as an integer, where 2 means FULL, and PostgreSQL reports synchronous_commit as
  // text.
  auto synchronous = [&module, sqlite] {
    const Variant v =
        module.adcFuncoesGerais()
            .query(sqlite ? "PRAGMA synchronous" : "SHOW synchronous_commit", {})
            .rows.at(0)
            .at(0);
    return sqlite ? std::to_string(v.as_integer()) : v.as_string();
  };
  const std::string full = sqlite ? "2" : "on";
  // Before any reservation, and after each kind, the setting must read full again.
  EXPECT_EQ(synchronous(), full);
  TdtmZelProxCodigo(module).PrxMovCaixa("0001", "001", DateTime::encode(2026, 12, 7), 2);
  EXPECT_EQ(synchronous(), full) << "after a reservation of its own";
  module.StartTrans();
  TdtmZelProxCodigo(module).PrxMovClie("C1", 1, "");
  EXPECT_EQ(synchronous(), full) << "inside the transaction a reservation joined";
  module.RollbackTrans();
}

// Inside StartTrans the reservation uses the module's connection, so the rollback also undoes the
// counter and 1 is handed out again. Committed, 2 stays taken and the next call gives 3.
TEST_P(ProximoCodigoTest, InsideTheModulesTransactionANumberRollsBackWithIt) {
  TrdmFuncoesGeral& module = point_module();
  TdtmZelProxCodigo numbers(module);
  module.StartTrans();
  // No deadlock: the reservation joins the transaction on the same connection.
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000001");
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000002");
  module.RollbackTrans();
  // Nothing committed carries those numbers, so they may be handed out again.
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000001");
  module.StartTrans();
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000002");
  module.CommitTrans();
  EXPECT_EQ(numbers.PrxPedidoVenda("0001", "001", 1, ""), "0000000003");
}

// Two processes take 1,000 sale numbers each for the same register at the same moment.
TEST_P(ProximoCodigoTest, TwoProcessesNeverGetTheSameNumber) {
  // Each child writes its numbers to its own file. The parent then checks that none repeat.
  constexpr int kPerProcess = 1000;
  const std::string url = database().url();
  // This is a start gate. Each child blocks reading one byte, and the parent writes two, so both
  // start together.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<std::string> files;
  std::vector<pid_t> children;
  for (int p = 0; p < 2; ++p) {
    files.push_back(::testing::TempDir() + "zel-numbers-" + std::to_string(getpid()) + "-" +
                    std::to_string(p));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child touches nothing of the parent's but memory, and leaves with _exit.
      close(go[1]);
      char start = 0;
      // A failed read of the start byte ends the child with status 3 before it does any work.
      if (read(go[0], &start, 1) != 1) _exit(3);
      int status = 0;
      try {
        // Each child builds its own module and connection after the fork.
        TrdmFuncoesGeral module;
        module.use_database(url);
        TdtmZelProxCodigo numbers(module);
        std::ofstream out(files.back());
        for (int i = 0; i < kPerProcess; ++i) {
          out << numbers.PrxPedidoVenda("0001", "001", 1, "") << "\n";
        }
        module.MtsDataModuleDeactivate();
      } catch (const std::exception& e) {
        // Any failure is left in a side file, since the child reports only through files and its
        // exit status.
        std::ofstream(files.back() + ".error") << e.what();
        status = 1;
      }
      // _exit skips the test framework's exit handlers and destructors, which belong to the
      // parent.
      _exit(status);
    }
    children.push_back(pid);
  }
  // The parent closes its read end; the children hold their own.
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);  // both start together
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 2000 lines, 2000 distinct values, and a smallest and largest of 1 and 2000 mean no gaps or
  // repeats. String order matches numeric order because every value is ten digits wide.
  std::set<std::string> all;
  size_t taken = 0;
  for (const std::string& f : files) {
    std::ifstream error(f + ".error");
    std::string message;
    std::getline(error, message);
    EXPECT_EQ(message, "") << f;
    std::ifstream in(f);
    for (std::string line; std::getline(in, line);) {
      EXPECT_EQ(line.size(), 10u);
      all.insert(line);
      ++taken;
    }
    std::remove(f.c_str());
    std::remove((f + ".error").c_str());
  }
  EXPECT_EQ(taken, 2u * kPerProcess);
  EXPECT_EQ(all.size(), 2u * kPerProcess);
  if (!all.empty()) {
    EXPECT_EQ(*all.begin(), "0000000001");
    EXPECT_EQ(*all.rbegin(), "0000002000");
  }
}

ZEL_ENGINE_TEST_SUITE(ProximoCodigoTest);

}  // namespace
}  // namespace zel
