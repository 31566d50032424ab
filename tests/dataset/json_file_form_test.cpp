// Data-set files written as JSON by hosts, tools and people: read by content, written back in
// the form they came in, refused whole when broken.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/error.h"
#include "dataset/client_data_set.h"
#include "dataset/file_format.h"
#include "dataset/json_form.h"
#include "support/scratch_folder.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

using JsonDataSetFile = test_support::ScratchFolderTest;

// The same card-payment rows in the three ways a file may hold them.
TEST_F(JsonDataSetFile, EveryFormLoadsTheSameRows) {
  const std::string rows_of_objects =
      "\xEF\xBB\xBF  [{\"NrSeqVenda\": \"0000000001\", \"VrMov\": 12.5, \"IdSituVenda\": \"P\"},\n"
      "   {\"NrSeqVenda\": \"0000000002\", \"VrMov\": 3, \"IdSituVenda\": null}]";
  const std::string explicit_form =
      "{\"fields\": [{\"name\": \"NrSeqVenda\", \"type\": \"text\", \"size\": 10},"
      " {\"name\": \"VrMov\", \"type\": \"float\"}, {\"name\": \"IdSituVenda\", \"type\": "
      "\"text\"}],"
      " \"rows\": [[\"0000000001\", 12.5, \"P\"], {\"NrSeqVenda\": \"0000000002\", \"VrMov\": 3}]}";
  ClientDataSet reference;
  reference.CreateDataSet({{"NrSeqVenda", FieldType::Text, 0},
                           {"VrMov", FieldType::Float, 0},
                           {"IdSituVenda", FieldType::Text, 0}});
  reference.AppendRecord({"0000000001", 12.5, "P"});
  reference.AppendRecord({"0000000002", 3.0, Variant::null()});
  reference.SaveToFile(path("binary.cds"));
  write(path("objects.cds"), rows_of_objects);
  write(path("explicit.cds"), explicit_form);

  for (const char* name : {"binary.cds", "objects.cds", "explicit.cds"}) {
    SCOPED_TRACE(name);
    ClientDataSet ds;
    ds.LoadFromFile(path(name));
    ASSERT_EQ(ds.RecordCount(), 2);
    ds.First();
    EXPECT_EQ(ds.FieldByName("NrSeqVenda").AsString(), "0000000001");
    EXPECT_DOUBLE_EQ(ds.FieldByName("VrMov").AsFloat(), 12.5);
    EXPECT_EQ(ds.FieldByName("IdSituVenda").AsString(), "P");
    ds.Next();
    EXPECT_DOUBLE_EQ(ds.FieldByName("VrMov").AsFloat(), 3);
    EXPECT_TRUE(ds.FieldByName("IdSituVenda").IsNull());
  }
}

// What the closing does to "ultTef.cds": load, mark every row, save. A JSON file stays JSON (the
// tool that wrote it can read it again), a binary file stays binary, a new file is binary.
TEST_F(JsonDataSetFile, SavingKeepsTheFilesOwnForm) {
  write(path("json.cds"), "[{\"IdSituVenda\": \"P\", \"VrMov\": 2.25}]");
  ClientDataSet seed;
  seed.CreateDataSet({{"IdSituVenda", FieldType::Text, 1}, {"VrMov", FieldType::Float, 0}});
  seed.AppendRecord({"P", 2.25});
  seed.SaveToFile(path("binary.cds"));

  for (const char* name : {"json.cds", "binary.cds"}) {
    SCOPED_TRACE(name);
    const bool was_json = is_json_form(read(path(name)));
    ClientDataSet ds;
    ds.LoadFromFile(path(name));
    ds.Edit();
    ds.FieldByName("IdSituVenda").set(Variant("O"));
    ds.Post();
    ds.SaveToFile(path(name));
    EXPECT_EQ(is_json_form(read(path(name))), was_json);
    ClientDataSet again;
    again.LoadFromFile(path(name));
    EXPECT_EQ(again.FieldByName("IdSituVenda").AsString(), "O");
    EXPECT_DOUBLE_EQ(again.FieldByName("VrMov").AsFloat(), 2.25);
  }
  seed.SaveToFile(path("new.cds"));
  EXPECT_FALSE(is_json_form(read(path("new.cds"))));
}

TEST_F(JsonDataSetFile, ABrokenJsonFileIsRefusedWholeNamingTheFile) {
  const struct {
    const char* name;
    const char* text;
    const char* says;
  } cases[] = {
      {"cut.cds", "[{\"CDPRODUTO\": \"P1\",", "is not a client data set"},
      {"scalar.cds", "[1, 2]", "expected a row object"},
      {"types.cds", "{\"fields\": [{\"name\": \"N\", \"type\": \"float\"}], \"rows\": [[\"x\"]]}",
       "expected float"},
      {"unknown.cds", "{\"fields\": [], \"rows\": [], \"extra\": 1}", "unknown key"},
      // Field names are found without regard to case: two columns of one name, or a column
      // without one, are no table a data set can hold.
      {"case.cds", "[{\"VRTOT\": 1}, {\"vrTot\": 2}]", "duplicate field vrTot"},
      {"nameless.cds", "[{\"\": 1}]", "a field without a name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(path(c.name), c.text);
    ClientDataSet ds;
    ds.CreateDataSet({{"OLD", FieldType::Text, 0}});
    ds.AppendRecord({"kept?"});
    try {
      ds.LoadFromFile(path(c.name));
      ADD_FAILURE() << "loaded";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(ds.Active()) << "nothing half loaded, nothing old left";
  }
}

}  // namespace
}  // namespace zel
