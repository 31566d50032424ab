// Local indexes and clone cursors sharing rows.
#include <gtest/gtest.h>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "dataset/data_set_builders.h"

namespace zel {
namespace {

using testing::an_item_set;
using testing::column_walk;

// Tabs out of order, with equal keys whose arrival order must survive the index.
std::shared_ptr<ClientDataSet> tab_items() {
  // The NRCOMANDA keys repeat in both cases: "A" for rows 2 and 5, "b" for rows 1 and 6. Rows 2
  // and 4 share the price 1.
  return an_item_set({{.NRCOMANDA = "b", .NRSEQ = "1", .VRPRECCOMVEN = 3},
                      {.NRCOMANDA = "A", .NRSEQ = "2", .VRPRECCOMVEN = 1},
                      {.NRCOMANDA = "B", .NRSEQ = "3", .VRPRECCOMVEN = 2},
                      {.NRCOMANDA = "a", .NRSEQ = "4", .VRPRECCOMVEN = 1},
                      {.NRCOMANDA = "A", .NRSEQ = "5", .VRPRECCOMVEN = 10},
                      {.NRCOMANDA = "b", .NRSEQ = "6", .VRPRECCOMVEN = 2}});
}

TEST(ClientDataSetIndex, OrderTableWithEqualKeysInArrivalOrder) {
  struct Case {
    const char* fields;
    IndexOptions options;
    std::vector<std::string> sequence;  // NRSEQ in walking order
  };
  // With case ignored, "A", "a" and "A" tie and keep their arrival order 2, 4, 5. Descending
  // reverses the keys but keeps ties in arrival order, giving b, B, b → 1, 3, 6. With two fields,
  // the b group orders by price: 3 and 6 at 2 (in arrival order), then 1 at 3.
  const Case cases[] = {
      {"NRCOMANDA", {}, {"2", "5", "3", "4", "1", "6"}},  // "A" < "B" < "a" < "b"
      {"NRCOMANDA", {.case_insensitive = true}, {"2", "4", "5", "1", "3", "6"}},
      {"NRCOMANDA", {.case_insensitive = true, .descending = true}, {"1", "3", "6", "2", "4", "5"}},
      {"VRPRECCOMVEN", {}, {"2", "4", "3", "6", "1", "5"}},  // numbers by value: 10 is last
      {"NRCOMANDA;VRPRECCOMVEN", {.case_insensitive = true}, {"2", "4", "5", "3", "6", "1"}},
  };
  for (const Case& c : cases) {
    auto ds = tab_items();
    // Adding an index does not change the walking order.
    ds->AddIndex("IndiceNr", c.fields, c.options);
    EXPECT_EQ(column_walk(*ds, "NRSEQ"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}))
        << "an index is not active until named";
    ds->SetIndexName("IndiceNr");
    EXPECT_EQ(column_walk(*ds, "NRSEQ"), c.sequence) << c.fields;
  }
}

TEST(ClientDataSetIndex, AddedAndRemovedAtRunTimeAndNewRowsTakeTheirPlace) {
  auto ds = tab_items();
  // The cursor is put on row 4 under an NRSEQ order before the index is switched.
  ds->SetIndexFieldNames("NRSEQ");
  ds->Locate("NRSEQ", "4");
  // The price order starts 2 (1), 4 (1), so row 4 keeps its place at RecNo 2.
  ds->AddIndex("Indice", "VRPRECCOMVEN");
  ds->SetIndexName("Indice");
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "4") << "changing the index keeps the row";
  EXPECT_EQ(ds->RecNo(), 2);
  // The cursor follows the appended row, which has price 0.5 and so goes first.
  ds->AppendRecord({"1", "1", "", "c", "7", "", 0.5});
  EXPECT_EQ(ds->RecNo(), 1) << "the new row is first in price order";
  ds->Edit();
  // A price of 99 moves the posted row to the end, to RecNo 7.
  ds->FieldByName("VRPRECCOMVEN").set(99);
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 7);
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "7");
  // Deleting the active index clears IndexName, and the rows walk in arrival order again.
  ds->DeleteIndex("Indice");
  EXPECT_EQ(ds->IndexName(), "");
  EXPECT_EQ(column_walk(*ds, "NRSEQ"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  // A deleted index can no longer be chosen, and an index on an unknown field is refused.
  EXPECT_THROW(ds->SetIndexName("Indice"), Error);
  EXPECT_THROW(ds->AddIndex("X", "NOPE"), FieldNotFoundError);
  ds->AddIndex("X", "NRCOMANDA");
  ds->SetIndexName("X");
  // ClearIndexes removes every definition, the active one included.
  ds->ClearIndexes();
  EXPECT_EQ(ds->IndexDefs().size(), 0u);
  EXPECT_EQ(column_walk(*ds, "NRSEQ").front(), "1");
}

TEST(ClientDataSetIndex, FilterAndIndexTogether) {
  auto ds = tab_items();
  // The fields are separated by ";". Rows under price 3 are ordered by price, then by NRSEQ: 2 and
  // 4 at 1, then 3 and 6 at 2.
  ds->SetIndexFieldNames("VRPRECCOMVEN;NRSEQ");
  ds->SetFilter("VRPRECCOMVEN < 3");
  ds->SetFiltered(true);
  EXPECT_EQ(column_walk(*ds, "NRSEQ"), (std::vector<std::string>{"2", "4", "3", "6"}));
}

TEST(ClientDataSetClone, SharesRowsWithItsOwnPositionFilterAndIndex) {
  auto items = tab_items();
  ClientDataSet second;
  // The clone shares the rows but has its own cursor, filter and index.
  second.CloneCursor(*items);
  EXPECT_TRUE(second.SharesRowsWith(*items));
  second.SetFilter("NRCOMANDA = 'A'");
  second.SetFiltered(true);
  items->SetIndexFieldNames("VRPRECCOMVEN");
  // Sorting and moving items does not touch second, which still stands on its first filtered row,
  // 2.
  items->Last();
  EXPECT_EQ(second.RecordCount(), 2);
  EXPECT_EQ(items->RecordCount(), 6);
  EXPECT_EQ(second.FieldByName("NRSEQ").AsString(), "2");
  EXPECT_EQ(items->FieldByName("NRSEQ").AsString(), "5");
  EXPECT_EQ(column_walk(second, "NRSEQ"), (std::vector<std::string>{"2", "5"}));

  // An edit through one cursor is seen by the other, filter included.
  items->Locate("NRSEQ", "4");
  items->Edit();
  items->FieldByName("NRCOMANDA").set("A");
  items->Post();
  // second's filter is re-checked against the row edited through items.
  EXPECT_EQ(column_walk(second, "NRSEQ"), (std::vector<std::string>{"2", "4", "5"}));

  ClientDataSet keeping;
  // Passing true copies second's filter along with the rows.
  keeping.CloneCursor(second, true);
  EXPECT_EQ(keeping.RecordCount(), 3);
  EXPECT_EQ(keeping.Filter(), "NRCOMANDA = 'A'");
}

TEST(ClientDataSetClone, DeletionsThroughEitherCursorUnderTable) {
  // Which rows the first cursor deletes, and where the clone stood: the clone must land on the
  // row after its deleted row (or keep its row) and never see a deleted one.
  struct Case {
    std::vector<std::string> deleted;
    std::string clone_on;
    std::string clone_lands_on;
    bool clone_eof;
  };
  // A clone standing on a deleted row moves to the next row in its order. If the last row goes,
  // the clone lands on the row before with Eof set, and if every row goes, it reads "" with Eof
  // set.
  const Case cases[] = {
      {{"3"}, "3", "4", false},
      {{"3", "4"}, "3", "5", false},
      {{"2"}, "3", "3", false},
      {{"6"}, "6", "5", true},
      {{"1", "2", "3", "4", "5", "6"}, "4", "", true},
  };
  for (const Case& c : cases) {
    auto items = tab_items();
    ClientDataSet clone;
    clone.CloneCursor(*items);
    ASSERT_TRUE(clone.Locate("NRSEQ", c.clone_on));
    for (const std::string& seq : c.deleted) {
      ASSERT_TRUE(items->Locate("NRSEQ", seq));
      items->Delete();
    }
    // The count through the clone includes the deletions made through items.
    EXPECT_EQ(clone.RecordCount(), 6 - static_cast<int>(c.deleted.size()));
    EXPECT_EQ(clone.FieldByName("NRSEQ").AsString(), c.clone_lands_on) << c.clone_on;
    EXPECT_EQ(clone.Eof(), c.clone_eof) << c.clone_on;
    std::vector<std::string> remaining = column_walk(clone, "NRSEQ");
    for (const std::string& seq : c.deleted) {
      EXPECT_EQ(std::count(remaining.begin(), remaining.end(), seq), 0);
    }
  }
}

TEST(ClientDataSetClone, DeleteWhileWalkingAFilteredCloneEmptiesOnlyItsRows) {
  auto items = tab_items();
  ClientDataSet second;
  second.CloneCursor(*items);
  second.SetFilter("NRCOMANDA = 'b'");
  second.SetFiltered(true);
  int deleted = 0;
  // The loop has no Next, because Delete moves to the next row that passes. Only rows 1 and 6 have
  // "b", since row 3's "B" differs in case.
  for (second.First(); !second.Eof();) {
    second.Delete();
    ASSERT_LE(++deleted, 2);
  }
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(column_walk(*items, "NRSEQ"), (std::vector<std::string>{"2", "3", "4", "5"}));
}

TEST(ClientDataSetClone, EditingARowAnotherCursorDeletedFails) {
  auto items = tab_items();
  ClientDataSet clone;
  clone.CloneCursor(*items);
  items->Edit();
  items->FieldByName("NRSEQ").set("x");
  // The clone starts on the first row, 1, which items is editing.
  clone.Delete();                      // the same first row
  EXPECT_EQ(items->RecordCount(), 5);  // looking at the rows must not retarget the edit
  // The row being posted is gone, so Post throws. Afterwards items stands on the first remaining
  // row, 2.
  EXPECT_THROW(items->Post(), Error);
  EXPECT_EQ(items->RecordCount(), 5);
  EXPECT_EQ(items->FieldByName("NRSEQ").AsString(), "2");
}

}  // namespace
}  // namespace zel
