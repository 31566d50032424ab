// The filter language: what parses, what each row answers, and what is refused.
#include <gtest/gtest.h>

#include "core/formats.h"
#include "dataset/client_data_set.h"
#include "dataset/data_set_builders.h"

namespace zel {
namespace {

// The last row is null in DSOBS, VRITEM and DTHR. Its NRSEQ "10" sorts below "5" as text but above
// it as a number.
std::shared_ptr<ClientDataSet> observations() {
  auto ds = std::make_shared<ClientDataSet>();
  ds->CreateDataSet({{"NRSEQ", FieldType::Text, 6},
                     {"NRCOMANDA", FieldType::Text, 10},
                     {"DSOBS", FieldType::Text, 0},
                     {"VRITEM", FieldType::Float, 0},
                     {"QTITEM", FieldType::Integer, 0},
                     {"DTHR", FieldType::DateTime, 0},
                     {"IDATIVO", FieldType::Boolean, 0}});
  ds->AppendRecord({"5", "7", "sem sal", 10.5, 1, DateTime::encode(2025, 1, 1, 12), true});
  ds->AppendRecord({"5", "8", "D'Ávila", 2.25, 3, DateTime::encode(2025, 1, 2), false});
  ds->AppendRecord({"6", "7", "Bem passado", 0, 2, DateTime::encode(2025, 1, 3), true});
  ds->AppendRecord({"10", "9", Variant::null(), Variant::null(), 5, Variant::null(), false});
  return ds;
}

TEST(ClientDataSetFilter, GrammarTable) {
  struct Case {
    const char* filter;
    std::vector<std::string> rows;  // NRSEQ/NRCOMANDA of the rows that remain
  };
  // Keywords and field names ignore case, and the operators need no spaces around them, as
  // "'5'and" shows. Each case expects its rows in their stored order.
  const Case cases[] = {
      {"NRSEQ = '5'", {"5/7", "5/8"}},
      {"NRSEQ     = '5' AND NRCOMANDA = '7'", {"5/7"}},
      {"nrseq='5'and nrcomanda='8'", {"5/8"}},
      {"NRSEQ = '5' OR NRSEQ = '6'", {"5/7", "5/8", "6/7"}},
      {"NOT NRSEQ = '5'", {"6/7", "10/9"}},
      {"NOT (NRSEQ = '5' OR NRCOMANDA = '9')", {"6/7"}},
      {"(NRSEQ = '5' OR NRSEQ = '6') AND NRCOMANDA = '7'", {"5/7", "6/7"}},
      {"NRSEQ = '5' OR NRSEQ = '6' AND NRCOMANDA = '8'", {"5/7", "5/8"}},  // AND binds tighter
      {"NRSEQ <> '5'", {"6/7", "10/9"}},
      {"NRSEQ > '5'", {"6/7"}},        // text order: "10" < "5"
      {"NRSEQ > 5", {"6/7", "10/9"}},  // number: compared as numbers
      {"NRSEQ >= 6", {"6/7", "10/9"}},
      {"VRITEM > 2.25", {"5/7"}},
      {"VRITEM >= '2,25'", {"5/7", "5/8"}},
      {"VRITEM <= 2.25", {"5/8", "6/7"}},  // the null row satisfies nothing
      {"VRITEM < 0", {}},
      {"QTITEM = 3", {"5/8"}},
      {"QTITEM <> 3 AND QTITEM < 5", {"5/7", "6/7"}},
      {"DTHR >= '02/01/2025'", {"5/8", "6/7"}},
      {"DTHR < '2025-01-01T13:00:00'", {"5/7"}},
      {"IDATIVO = 'True'", {"5/7", "6/7"}},
      {"DSOBS = 'D''Ávila'", {"5/8"}},
      {"DSOBS IS NULL", {"10/9"}},
      {"DSOBS IS NOT NULL AND NOT DSOBS = 'sem sal'", {"5/8", "6/7"}},
      {"'7' = NRCOMANDA", {"5/7", "6/7"}},
      {"5 < NRSEQ", {"6/7", "10/9"}},
      {"[NRSEQ] = '6'", {"6/7"}},
      {"NRSEQ = NRCOMANDA", {}},
      {"QTITEM < NRSEQ", {"5/7", "5/8", "6/7", "10/9"}},  // a text field of numbers, as numbers
      {"VRITEM < DSOBS", {}},  // found by fuzzing: a text that is no number matches nothing
      {"  ", {"5/7", "5/8", "6/7", "10/9"}},
  };
  for (const Case& c : cases) {
    auto ds = observations();
    // SetFilter checks the text, and SetFiltered turns the check on. RecordCount then counts only
    // the rows that pass.
    ds->SetFilter(c.filter);
    ds->SetFiltered(true);
    std::vector<std::string> got;
    for (ds->First(); !ds->Eof(); ds->Next()) {
      got.push_back(ds->FieldByName("NRSEQ").AsString() + "/" +
                    ds->FieldByName("NRCOMANDA").AsString());
    }
    EXPECT_EQ(got, c.rows) << c.filter;
    EXPECT_EQ(ds->RecordCount(), static_cast<int>(c.rows.size())) << c.filter;
  }
}

// Text comparison is exact until the case-insensitive option is switched on, and switching it on
// re-applies the filter at once.
TEST(ClientDataSetFilter, CaseInsensitiveOption) {
  auto ds = observations();
  ds->SetFilter("DSOBS = 'BEM PASSADO'");
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 0);
  ds->SetFilterCaseInsensitive(true);
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(ClientDataSetFilter, BadFiltersAreRefusedWhenSetAndKeepThePreviousOne) {
  struct Case {
    const char* filter;
    const char* mentions;
  };
  // Each message must name the problem and quote the whole filter text.
  const Case cases[] = {
      {"NRSEQ = '5", "unterminated"},
      {"NRSEQ = '5' AND", "ends"},
      {"NRSEQ '5'", "operator"},
      {"(NRSEQ = '5'", "')'"},
      {"NRSEQ = '5')", "unexpected ')'"},
      {"NRSEQX = '5'", "field 'NRSEQX' not found"},
      {"NRSEQ == '5'", "expected a column or a value"},
      {"NRSEQ = '5' ; drop", "unexpected character ';'"},
      {"'5' = '5'", "names no column"},
      {"VRITEM = 'dez'", "not a valid float"},
      {"DTHR = '32/01/2025'", "not a valid datetime"},
      {"DSOBS IS 5", "expected NULL"},
  };
  for (const Case& c : cases) {
    auto ds = observations();
    ds->SetFilter("NRSEQ = '6'");
    ds->SetFiltered(true);
    try {
      ds->SetFilter(c.filter);
      ADD_FAILURE() << c.filter << " was accepted";
    } catch (const FilterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
          << c.filter << " → " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.filter), std::string::npos) << e.what();
    }
    // A refused filter keeps the previous text and its one-row result.
    EXPECT_EQ(ds->Filter(), "NRSEQ = '6'");
    EXPECT_EQ(ds->RecordCount(), 1);
  }
}

TEST(ClientDataSetFilter, SwitchingOffShowsEveryRowAndEditsLeaveTheFilteredView) {
  auto ds = observations();
  ds->SetFilter("NRCOMANDA = '7'");
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 2);
  // Editing the first row out of the filter moves the cursor to the row that followed it.
  ds->Edit();
  ds->FieldByName("NRCOMANDA").set("99");
  ds->Post();
  // The edited row now has "99", so only the "6/7" row still passes.
  EXPECT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "6");
  // Turning the filter off shows all four rows again.
  ds->SetFiltered(false);
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "5");  // switching moves to the first row
}

}  // namespace
}  // namespace zel
