// Data packets and the local file: exact round trips, and damaged files refused whole.
#include "dataset/file_format.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "support/scratch_folder.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

using ClientDataSetFile = test_support::ScratchFolderTest;

// Every type with the values most likely to lose something on the way.
void fill_every_type(ClientDataSet& ds) {
  // The values are picked so a lossy encoding would show: non-ASCII text with quotes and a
  // newline, 0.1 + 0.2, the smallest int64, a date with milliseconds, and a Variant array with low
  // bound 1 that holds a null and a nested array with low bound 3.
  ds.CreateDataSet({{"NrCupomTef", FieldType::Text, 10},
                    {"VR", FieldType::Float, 0},
                    {"QT", FieldType::Integer, 0},
                    {"ID", FieldType::Boolean, 0},
                    {"DT", FieldType::DateTime, 0},
                    {"EXTRA", FieldType::Variant, 0}});
  ds.AppendRecord(
      {"ação ''\n", 0.1 + 0.2, std::numeric_limits<int64_t>::min(), true,
       DateTime::encode(1899, 12, 29, 23, 59, 59, 999),
       Variant::array_of(
           {Variant(1), Variant("x"), Variant::null(), Variant::array_of({Variant(2.5)}, 3)}, 1)});
  // The values here are negative zero and 2^53 + 1, which a double cannot hold exactly. There is
  // also an unassigned Variant in the Variant column, kept apart from null.
  ds.AppendRecord(
      {Variant::null(), -0.0, int64_t{9007199254740993}, false, Variant::null(), Variant()});
  // The values here are an empty text, a float near the top of the double range, and a null
  // boolean.
  ds.AppendRecord({"", 1e300, 0, Variant::null(), DateTime::encode(2099, 12, 31), 7.25});
}

// The type is compared on its own because == compares numbers by value, so an integer 3 would
// still equal a float 3.0.
void expect_same_rows(const TableImage& a, const TableImage& b) {
  ASSERT_EQ(a.fields.size(), b.fields.size());
  for (size_t i = 0; i < a.fields.size(); ++i) {
    EXPECT_EQ(a.fields[i].name, b.fields[i].name);
    EXPECT_EQ(a.fields[i].type, b.fields[i].type);
    EXPECT_EQ(a.fields[i].size, b.fields[i].size);
  }
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (size_t r = 0; r < a.rows.size(); ++r) {
    for (size_t c = 0; c < a.rows[r].size(); ++c) {
      EXPECT_EQ(a.rows[r][c].type(), b.rows[r][c].type()) << r << "," << c;
      EXPECT_TRUE(a.rows[r][c] == b.rows[r][c]) << r << "," << c << " " << a.rows[r][c].describe();
    }
  }
}

TEST_F(ClientDataSetFile, RoundTripsEveryTypeExactly) {
  ClientDataSet original;
  fill_every_type(original);
  original.SaveToFile(path("ultTef.cds"));
  ClientDataSet loaded;
  loaded.LoadFromFile(path("ultTef.cds"));
  expect_same_rows(original.Image(), loaded.Image());
  EXPECT_EQ(loaded.FieldByName("VR").AsFloat(), 0.1 + 0.2);  // bit for bit, not via text
  // -0.0 == 0.0 is true, so the sign bit is checked directly to prove it was kept.
  EXPECT_TRUE(std::signbit(loaded.Image().rows[1][1].as_float()));
  // After a successful save, no temporary file is left beside the target (the target name plus
  // ".tmp" and the process id).
  EXPECT_FALSE(fs::exists(path("ultTef.cds") + ".tmp" + std::to_string(::getpid())));

  ClientDataSet from_packet;
  // Data() and SetData make the same round trip in memory, without a file.
  from_packet.SetData(original.Data());
  expect_same_rows(original.Image(), from_packet.Image());
}

TEST_F(ClientDataSetFile, EditAllRowsAndSaveOverTheSameFile) {
  // The closing marks every card-payment record as recorded and saves the file in place.
  ClientDataSet tef;
  // Saving over the file it was loaded from must keep every edited row.
  tef.CreateDataSet({{"NrCupomTef", FieldType::Text, 10}, {"IdSituVenda", FieldType::Text, 1}});
  for (int i = 0; i < 3; ++i) tef.AppendRecord({std::to_string(i), "A"});
  tef.SaveToFile(path("ultTef.cds"));
  ClientDataSet again;
  again.LoadFromFile(path("ultTef.cds"));
  for (again.First(); !again.Eof(); again.Next()) {
    again.Edit();
    again.FieldByName("IdSituVenda").set("O");
    again.Post();
  }
  again.SaveToFile(path("ultTef.cds"));
  ClientDataSet check;
  check.LoadFromFile(path("ultTef.cds"));
  EXPECT_EQ(check.RecordCount(), 3);
  for (check.First(); !check.Eof(); check.Next()) {
    EXPECT_EQ(check.FieldByName("IdSituVenda").AsString(), "O");
  }
}

TEST_F(ClientDataSetFile, DamagedTruncatedAndForeignFilesAreRefusedAndLeaveNoRows) {
  ClientDataSet original;
  fill_every_type(original);
  original.SaveToFile(path("good.cds"));
  const std::string good = read(path("good.cds"));

  struct Case {
    const char* name;
    std::string bytes;
    const char* mentions;
  };
  // An empty file and a text file must be recognised as foreign. Every cut, or an added byte, must
  // be reported as damage.
  std::vector<Case> cases = {
      {"empty", "", "not a client data set file"},
      {"text", "CDPRODUTO;VRALIQIBPT\n1;2,5\n", "not a client data set file"},
      {"header only", good.substr(0, 12), "damaged"},
      {"truncated", good.substr(0, good.size() / 2), "damaged"},
      {"one byte short", good.substr(0, good.size() - 1), "damaged"},
      {"trailing byte", good + "x", "damaged"},
  };
  std::string flipped = good;
  // XOR with 0x40 flips one bit in the middle of the file, which only the checksum can catch.
  flipped[good.size() / 2] ^= 0x40;
  cases.push_back({"flipped bit", flipped, "checksum"});
  std::string newer = good;
  // The byte at offset 8 is set to 2, and the error must name format version 2.
  newer[8] = 2;
  cases.push_back({"newer version", newer, "format version 2"});
  // A well-formed file whose value tags lie: a checksum made to match must not get it loaded.
  std::string lying = good.substr(0, good.size() - 4);
  const size_t first_value = lying.find("ação") - 5;  // the tag before the text's length
  // The tag is replaced with 9, a value the reader must refuse.
  lying[first_value] = 9;
  const uint32_t crc = crc32(lying);
  // The CRC-32 of the altered bytes is appended low byte first, so the checksum passes and only
  // the tag check can refuse the file.
  for (int i = 0; i < 4; ++i) lying += static_cast<char>((crc >> (8 * i)) & 0xFF);
  cases.push_back({"unknown tag", lying, "unknown value tag"});
  // Written by another program: field names are found without regard to case, so two fields
  // that fold to one name are no table a data set can hold.
  cases.push_back({"fields of one name",
                   encode_table({{{"VRTOT", FieldType::Float, 0}, {"vrTot", FieldType::Float, 0}},
                                 {{Variant(1.0), Variant(2.0)}}}),
                   "duplicate field 'vrTot'"});

  // Each load goes into a data set that already has fields and rows. A refused file must leave it
  // with neither.
  for (const Case& c : cases) {
    write(path("bad.cds"), c.bytes);
    ClientDataSet ds;
    fill_every_type(ds);
    try {
      ds.LoadFromFile(path("bad.cds"));
      ADD_FAILURE() << c.name << " loaded";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos)
          << c.name << ": " << e.what();
      // Every message must also name the file.
      EXPECT_NE(std::string(e.what()).find("bad.cds"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ds.RecordCount(), 0) << c.name;
    EXPECT_EQ(ds.FieldCount(), 0) << c.name;
  }
  ClientDataSet ds;
  EXPECT_THROW(ds.LoadFromFile(path("absent.cds")), IoError);
}

TEST_F(ClientDataSetFile, AFailedSaveKeepsTheOldFile) {
  ClientDataSet ds;
  fill_every_type(ds);
  ds.SaveToFile(path("keep.cds"));
  const std::string before = read(path("keep.cds"));
  EXPECT_THROW(ds.SaveToFile(path("no/such/folder/keep.cds")), IoError);
  // A directory placed at the temporary name makes the save fail before keep.cds is replaced.
  fs::create_directories(path("keep.cds") + ".tmp" +
                         std::to_string(::getpid()));  // blocks the temp
  // The rows are emptied so a save that did go through would change the file, which gives the
  // equality check below its meaning.
  ds.EmptyDataSet();
  EXPECT_THROW(ds.SaveToFile(path("keep.cds")), IoError);
  EXPECT_EQ(read(path("keep.cds")), before);
}

TEST(ClientDataSetPacket, RefusesWhatIsNotAPacket) {
  // The refused packets are a plain text, ZELDATA with field and row lists that are not arrays, a
  // wrong header, an unknown type name, "abc" for a float field, and a row with more values than
  // fields.
  const Variant cases[] = {
      Variant("text"),
      Variant::array_of({Variant("ZELDATA"), Variant(1), Variant(2)}),
      Variant::array_of({Variant("OTHER"), Variant::array_of({}), Variant::array_of({})}),
      Variant::array_of({Variant("ZELDATA"),
                         Variant::array_of({Variant::array_of({"A", "nosuchtype", 0})}),
                         Variant::array_of({})}),
      Variant::array_of({Variant("ZELDATA"),
                         Variant::array_of({Variant::array_of({"A", "float", 0})}),
                         Variant::array_of({Variant::array_of({"abc"})})}),
      Variant::array_of({Variant("ZELDATA"),
                         Variant::array_of({Variant::array_of({"A", "text", 0})}),
                         Variant::array_of({Variant::array_of({"a", "b"})})}),
  };
  for (const Variant& packet : cases) {
    ClientDataSet ds;
    ds.CreateDataSet({{"KEEP", FieldType::Text, 0}});
    ds.AppendRecord({"x"});
    EXPECT_THROW(ds.SetData(packet), Error) << packet.describe();
    // Unlike a refused LoadFromFile, which leaves no fields and no rows, a refused SetData leaves
    // the old row in place.
    EXPECT_EQ(ds.RecordCount(), 1) << "a refused packet leaves the data set as it was";
  }
}

}  // namespace
}  // namespace zel
