// Fields, cursor and editing of the in-memory data set.
#include "dataset/client_data_set.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/formats.h"
#include "dataset/data_set_builders.h"

namespace zel {
namespace {

using testing::an_item_set;
using testing::column_walk;

// Both lookups ignore case, so "cdfilial" finds CDFILIAL. They also return the same field object,
// which is why the addresses are compared. Only FieldByName throws on a miss, and the message
// names the field it was asked for.
TEST(ClientDataSetFields, FindFieldAndFieldByNameIgnoreCaseAndNameTheMissingField) {
  // The row's values are positional, in the column order an_item_set creates.
  auto ds = an_item_set({{"1", "1", "10", "7", "1", "P1", 2.5}});
  EXPECT_NE(ds->FindField("cdfilial"), nullptr);
  EXPECT_EQ(ds->FindField("NOSUCH"), nullptr);
  EXPECT_EQ(&ds->FieldByName("nrseq"), ds->FindField("NRSEQ"));
  try {
    ds->FieldByName("IDPRODPRODUZ");
    FAIL() << "no error";
  } catch (const FieldNotFoundError& e) {
    EXPECT_STREQ(e.what(), "Field 'IDPRODPRODUZ' not found");
  }
}

TEST(ClientDataSetFields, ReadsConvertAsThePlatformDoes) {
  ClientDataSet ds;
  ds.CreateDataSet({{"VALOR", FieldType::Float, 0},
                    {"TEXTO", FieldType::Text, 0},
                    {"QUANDO", FieldType::Text, 0},
                    {"INTEIRO", FieldType::Integer, 0},
                    {"FLAG", FieldType::Boolean, 0},
                    {"DT", FieldType::DateTime, 0}});
  ds.AppendRecord(
      {12.5, "3,25", "31/12/2025 23:59:58", 7, true, DateTime::encode(2025, 1, 2, 3, 4, 5)});
  // A Float field reads as text through FloatToStr, so 12.5 becomes "12,5" with the comma
  // separator.
  EXPECT_EQ(ds.FieldByName("VALOR").AsString(), FloatToStr(12.5));
  EXPECT_EQ(ds.FieldByName("VALOR").AsString(), "12,5");
  // A Text field holding "3,25" converts to a number only when it is read.
  EXPECT_DOUBLE_EQ(ds.FieldByName("TEXTO").AsFloat(), 3.25);
  EXPECT_EQ(ds.FieldByName("QUANDO").AsDateTime(), DateTime::encode(2025, 12, 31, 23, 59, 58));
  EXPECT_EQ(ds.FieldByName("INTEIRO").AsString(), "7");
  EXPECT_TRUE(ds.FieldByName("FLAG").AsBoolean());
  // A DateTime field reads as text in the form day/month/year hours:minutes:seconds.
  EXPECT_EQ(ds.FieldByName("DT").AsString(), "02/01/2025 03:04:05");

  struct Case {
    const char* text;
    DateTime expected;
  };
  // These are the three date texts accepted when setting a value: a day-first date alone (read as
  // midnight), ISO with a "T" separator, and day-first with a time.
  const Case dates[] = {{"31/12/2025", DateTime::encode(2025, 12, 31)},
                        {"2025-12-31T10:11:12", DateTime::encode(2025, 12, 31, 10, 11, 12)},
                        {"31/12/2025 10:11:12", DateTime::encode(2025, 12, 31, 10, 11, 12)}};
  for (const Case& c : dates) {
    // Each set must fall inside Edit and Post, because writing outside edit mode throws.
    ds.Edit();
    ds.FieldByName("QUANDO").set(c.text);
    ds.Post();
    EXPECT_EQ(ds.FieldByName("QUANDO").AsDateTime(), c.expected) << c.text;
  }
  ds.Edit();
  // A Text field takes any text. The failure shows only later, when "abc" is read as a float.
  ds.FieldByName("TEXTO").set("abc");
  ds.Post();
  EXPECT_THROW(ds.FieldByName("TEXTO").AsFloat(), ConversionError);
}

TEST(ClientDataSetFields, WritesConvertToTheFieldTypeAndNullsReadEmpty) {
  ClientDataSet ds;
  ds.CreateDataSet({{"VR", FieldType::Float, 0},
                    {"CD", FieldType::Text, 3},
                    {"QT", FieldType::Integer, 0},
                    {"DT", FieldType::DateTime, 0}});
  ds.Append();
  ds.FieldByName("VR").set("1,75");
  ds.FieldByName("CD").set("ABCDE");
  ds.FieldByName("QT").set("12");
  ds.FieldByName("DT").set("2024-02-29T08:00:00");
  // A text that cannot convert is refused at set time. The values already set in the row survive,
  // so the Post below still stores 1,75.
  EXPECT_THROW(ds.FieldByName("VR").set("x1"), ConversionError);
  ds.Post();
  // The stored value is converted to the field's type and is not kept as the text that was set.
  EXPECT_EQ(ds.FieldByName("VR").Value().type(), Variant::Type::Float);
  EXPECT_DOUBLE_EQ(ds.FieldByName("VR").AsFloat(), 1.75);
  EXPECT_EQ(ds.FieldByName("CD").AsString(), "ABC");  // cut to the field's size
  EXPECT_EQ(ds.FieldByName("QT").AsInteger(), 12);
  EXPECT_EQ(ds.FieldByName("DT").AsDateTime(), DateTime::encode(2024, 2, 29, 8));

  // Append followed straight by Post stores a row of nulls. A null Text field reads as "" and a
  // null Float field reads as 0.
  ds.Append();
  ds.Post();
  EXPECT_TRUE(ds.FieldByName("VR").IsNull());
  EXPECT_EQ(ds.FieldByName("CD").AsString(), "");
  EXPECT_EQ(ds.FieldByName("VR").AsFloat(), 0);
}

TEST(ClientDataSetFields, WritingOutsideEditModeIsAnError) {
  auto ds = an_item_set({{"1", "1", "10", "7", "1", "P1", 2.5}});
  // The cursor is on a row but not in edit mode, so set throws Error and the stored "1" stays.
  EXPECT_THROW(ds->FieldByName("NRSEQ").set("2"), Error);
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "1");
}

TEST(ClientDataSetCursor, WalksForwardAndBackWithBofAndEof) {
  // Only NRSEQ is given. The other columns keep ItemRow's defaults.
  auto ds = an_item_set({{.NRSEQ = "1"}, {.NRSEQ = "2"}, {.NRSEQ = "3"}});
  EXPECT_EQ(ds->RecordCount(), 3);
  // RecNo is 1-based, and the builder's First leaves Bof set on the first row.
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  ds->Next();
  ds->Next();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 3);
  // This third Next runs past the last row. It sets Eof without moving the cursor.
  ds->Next();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "3");  // stays on the last row
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "2");
  // The first Prior reaches row 1 and the second one sets Bof, so RecNo stays 1.
  ds->Prior();
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->RecNo(), 1);
  // Last both moves to the final row and sets Eof.
  ds->Last();
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "3");

  // With no rows, Eof and Bof are both set, RecNo is 0, reads are empty, and Edit and Delete
  // throw.
  ClientDataSet empty;
  empty.CreateDataSet({{"A", FieldType::Text, 0}});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.Bof());
  EXPECT_EQ(empty.RecNo(), 0);
  EXPECT_EQ(empty.FieldByName("A").AsString(), "");
  EXPECT_THROW(empty.Edit(), Error);
  EXPECT_THROW(empty.Delete(), Error);
}

TEST(ClientDataSetEditing, InsertGoesBeforeTheCurrentRowAndAppendAtTheEnd) {
  auto ds = an_item_set({{.NRSEQ = "1"}, {.NRSEQ = "2"}});
  ds->Next();
  // With the cursor on row 2, Insert puts the new row before it. The new row takes RecNo 2 and the
  // old "2" moves to 3.
  ds->Insert();
  ds->FieldByName("NRSEQ").set("1b");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NRSEQ").AsString(), "1b");
  EXPECT_EQ(ds->RecNo(), 2);
  // Append adds at the end wherever the cursor stands.
  ds->Append();
  ds->FieldByName("NRSEQ").set("9");
  ds->Next();  // navigation posts the pending row
  EXPECT_EQ(column_walk(*ds, "NRSEQ"), (std::vector<std::string>{"1", "1b", "2", "9"}));
}

TEST(ClientDataSetEditing, CancelDiscardsAndEditPostStores) {
  auto ds = an_item_set({{.NRSEQ = "1", .VRPRECCOMVEN = 1}});
  ds->Edit();
  ds->FieldByName("VRPRECCOMVEN").set(9.99);
  EXPECT_EQ(ds->FieldByName("VRPRECCOMVEN").AsFloat(), 9.99);  // pending value visible
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("VRPRECCOMVEN").AsFloat(), 1);
  ds->Edit();
  ds->FieldByName("VRPRECCOMVEN").set(2.5);
  ds->Post();
  ds->First();
  EXPECT_EQ(ds->FieldByName("VRPRECCOMVEN").AsFloat(), 2.5);
  // Cancelling a pending Append removes the row, so the count stays 1.
  ds->Append();
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(ClientDataSetEditing, DeleteWhileWalkingVisitsEveryRowOnce) {
  // The tab promotion step deletes processed rows as it walks: every row must be seen exactly
  // once and the loop must end, whichever rows go.
  struct Case {
    std::vector<bool> deleted;  // per row, in order
  };
  // The cases cover every row deleted, alternate rows deleted, the last row deleted, and a single
  // row.
  const Case cases[] = {{{true, true, true}},
                        {{false, true, false}},
                        {{true, false, true}},
                        {{false, false, true}},
                        {{true}},
                        {{false, true, true, false, true}}};
  for (const Case& c : cases) {
    std::vector<testing::ItemRow> rows;
    for (size_t i = 0; i < c.deleted.size(); ++i) rows.push_back({.NRSEQ = std::to_string(i)});
    auto ds = an_item_set(rows);
    std::vector<std::string> seen, kept;
    // The loop has no increment. Delete moves the cursor on by itself, so only a kept row calls
    // Next.
    for (ds->First(); !ds->Eof();) {
      const std::string seq = ds->FieldByName("NRSEQ").AsString();
      seen.push_back(seq);
      // NRSEQ holds the row's position, so it picks that row's flag from the case.
      if (c.deleted[std::stoul(seq)]) {
        ds->Delete();
      } else {
        kept.push_back(seq);
        ds->Next();
      }
      // This assertion ends the test if the cursor never reaches Eof, instead of looping forever.
      ASSERT_LE(seen.size(), c.deleted.size()) << "the walk did not end";
    }
    EXPECT_EQ(seen.size(), c.deleted.size());
    EXPECT_EQ(column_walk(*ds, "NRSEQ"), kept);
  }
}

TEST(ClientDataSetEditing, EmptyDataSetKeepsTheFields) {
  auto ds = an_item_set({{.NRSEQ = "1"}, {.NRSEQ = "2"}});
  // EmptyDataSet drops the rows but keeps the field definitions. An AppendRecord with fewer values
  // than fields still succeeds afterwards.
  ds->EmptyDataSet();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_NE(ds->FindField("NRSEQ"), nullptr);
  ds->AppendRecord({"1"});
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(ClientDataSetEditing, CreateDataSetRejectsDuplicateNames) {
  ClientDataSet ds;
  // CreateDataSet with no arguments uses the fields added by AddFieldDef. "A" and "a" collide
  // because names match without regard to case.
  ds.AddFieldDef("A", FieldType::Text, 1);
  ds.AddFieldDef("a", FieldType::Float);
  EXPECT_THROW(ds.CreateDataSet(), Error);
  // The refused CreateDataSet leaves the data set without any fields.
  EXPECT_THROW(ds.Append(), Error);  // no fields yet
}

// from_rows picks each column's type from its values. Mixed integers and floats give Float (VR),
// mixed text and float give Text (MIX), and a column of nulls gives Text (NADA). Nulls do not stop
// a DateTime column (DT).
TEST(ClientDataSetFill, FromRowsTypesColumnsByTheirValues) {
  auto ds = ClientDataSet::from_rows(
      {"CD", "VR", "QT", "MIX", "NADA", "DT"},
      {{"001", 1.5, int64_t{2}, "A", Variant::null(), DateTime::encode(2025, 5, 1)},
       {"002", int64_t{3}, int64_t{4}, 7.5, Variant::null(), Variant::null()}});
  const std::vector<FieldType> expected = {FieldType::Text, FieldType::Float, FieldType::Integer,
                                           FieldType::Text, FieldType::Text,  FieldType::DateTime};
  ASSERT_EQ(ds->FieldCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ds->Fields()[i].type, expected[i]) << i;
  ds->Last();
  // The float 7.5 stored in the Text column MIX reads back as "7,5".
  EXPECT_EQ(ds->FieldByName("MIX").AsString(), "7,5");
  EXPECT_EQ(ds->FieldByName("VR").AsFloat(), 3);
}

}  // namespace
}  // namespace zel
