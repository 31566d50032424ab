#include "core/text.h"

#include <gtest/gtest.h>

#include "core/messages.h"

namespace zel {
namespace {

TEST(Text, PositionsCountFromOne) {
  EXPECT_EQ(Pos("7", "0007"), 4u);
  EXPECT_EQ(Pos("x", "0007"), 0u);
  EXPECT_EQ(Copy("1234567890", 2, 4), "2345");
  EXPECT_EQ(Copy("12", 5, 3), "");
  EXPECT_EQ(Copy("12", 2, 10), "2");
  EXPECT_TRUE(EmptyString("   "));
  EXPECT_TRUE(EmptyString(""));
  EXPECT_FALSE(EmptyString(" a "));
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(UpperCase("pdq.exe"), "PDQ.EXE");
  EXPECT_EQ(Split("001_002_", '_'), (std::vector<std::string>{"001", "002", ""}));
}

// Widths of columns are in letters: a cut never splits a multi-byte letter.
TEST(Text, CopyCharsCountsLetters) {
  struct Case {
    const char* text;
    long index, count;
    const char* expected;
  };
  const Case cases[] = {
      {"Rua das Flores", 1, 3, "Rua"},
      {"Ação", 1, 1, "A"},      // cut just before a two-byte letter
      {"Ação", 1, 2, "Aç"},     // cut just after it, where Copy would keep half of it
      {"Ação", 2, 2, "çã"},     // counted from a letter inside
      {"Ação", 1, 50, "Ação"},  // shorter than the width
      {"€ 10", 1, 1, "€"},      // a three-byte letter
      {"Ação", 5, 1, ""},
      {"", 1, 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CopyChars(c.text, c.index, c.count), c.expected) << c.text << " " << c.count;
  }
}

TEST(Text, Windows1252KeepsAccentsAndReplacesTheRest) {
  EXPECT_EQ(Utf8ToCp1252("Início"), "In\xED" "cio");
  EXPECT_EQ(Utf8ToCp1252("Operação €"), "Opera\xE7\xE3o \x80");
  EXPECT_EQ(Utf8ToCp1252("中"), "?");
  EXPECT_EQ(Utf8ToCp1252("a\xFF" "b"), "a?b");
  EXPECT_EQ(Cp1252ToUtf8("In\xED" "cio"), "Início");
}

TEST(Messages, CatalogueHoldsTheFourUserMessages) {
  EXPECT_EQ(msgPadrao().entries().size(), 4u);
  EXPECT_EQ(msgPadrao().Msg("FALHA_GCOM"),
            "Atenção! Não foi possível realizar uma conexão com a plataforma GCOM.");
  EXPECT_EQ(msgPadrao().Msg("Ven_Con").rfind("Operação bloqueada!", 0), 0u);
  EXPECT_EQ(msgPadrao().Msg("unknown"), "");
}

TEST(Messages, ReachTheInstalledSinkOnly) {
  Mensagem("nobody listens", 2);  // no sink: nothing happens
  CollectingMessageSink sink;
  Mensagem("aviso", 3);
  ShowMessage("setLimpaMesaGeral -> falhou");
  ASSERT_EQ(sink.messages().size(), 2u);
  EXPECT_EQ(sink.messages()[0].kind, 3);
  EXPECT_EQ(sink.messages()[0].flag1, "N");
  EXPECT_TRUE(sink.messages()[1].modal_dialog);
}

}  // namespace
}  // namespace zel
