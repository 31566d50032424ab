// Data sets and closing documents in JSON: the type rules, the explicit form, and errors that
// name the place.
#include "api/json_dataset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "dataset/json_form.h"

namespace zel::api {
namespace {

using json = Json;

// Runs f and returns the message of the RequestError it throws, or "(no error)" when f returns
// normally; any other exception type escapes and fails the test instead of being matched by
// message.
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RequestError& e) {
    return e.what();
  }
  return "(no error)";
}

// The type of a column comes from all rows together: VRMOVIVEND mixes 10 and 2.5 and becomes
// Float, NRMIX mixes "7", 8 and 9.5 and becomes Text, CDCLIENTE holds only null and becomes Text,
// and EXTRA mixes an array with a boolean and becomes Variant.
TEST(JsonDataSet, RowObjectsTypeEachColumnByItsValues) {
  const json rows = json::parse(R"([
    {"CDTIPORECE": "001", "VRMOVIVEND": 10, "IDPAGO": true, "NRMIX": "7"},
    {"VRMOVIVEND": 2.5, "CDCLIENTE": null, "NRMIX": 8, "EXTRA": [1, "a"]},
    {"CDTIPORECE": "002", "IDPAGO": false, "NRMIX": 9.5, "EXTRA": true}
  ])");
  // The second argument is the place that opens every error message raised while converting.
  auto ds = json_to_dataset(rows, "datasets.cdsMovCaixa");
  struct Case {
    const char* name;
    FieldType type;
  };
  const Case columns[] = {{"CDTIPORECE", FieldType::Text}, {"VRMOVIVEND", FieldType::Float},
                          {"IDPAGO", FieldType::Boolean},  {"NRMIX", FieldType::Text},
                          {"CDCLIENTE", FieldType::Text},  {"EXTRA", FieldType::Variant}};
  // Six columns, although no single row has all of them: the columns are the union of the keys, in
  // the order each key first appears.
  ASSERT_EQ(ds->FieldCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(ds->Fields()[i].name, columns[i].name) << "order of first appearance";
    EXPECT_EQ(ds->Fields()[i].type, columns[i].type) << columns[i].name;
  }
  // Record numbers count from 1, so record 2 is the second row object.
  ds->SetRecNo(2);
  EXPECT_TRUE(ds->FieldByName("CDTIPORECE").IsNull()) << "an absent key is null";
  EXPECT_EQ(ds->FieldByName("VRMOVIVEND").AsFloat(), 2.5);
  // In a Text column a JSON number is kept as its text: 8 reads back as "8", and 9.5 in record 3
  // as "9.5".
  EXPECT_EQ(ds->FieldByName("NRMIX").AsString(), "8");
  EXPECT_TRUE(ds->FieldByName("EXTRA").Value().is_array());
  ds->SetRecNo(3);
  EXPECT_EQ(ds->FieldByName("NRMIX").AsString(), "9.5");
  EXPECT_FALSE(ds->FieldByName("IDPAGO").AsBoolean());
}

// In the explicit form, values are converted to the declared types: "0012" is cut to size 3 as
// "001", "2,5" with a comma reads as 2.5, 7 in a text column becomes "7", and 4.0 in an integer
// column becomes an Integer.
TEST(JsonDataSet, ExplicitFormConvertsToTheDeclaredTypesAndRoundTrips) {
  const json form = json::parse(R"({
    "fields": [{"name": "DTABERTUR", "type": "datetime"}, {"name": "CD", "type": "text", "size": 3},
               {"name": "QT", "type": "integer"}, {"name": "VR", "type": "float"},
               {"name": "ID", "type": "boolean"}, {"name": "X", "type": "variant"}],
    "rows": [["2025-01-31T10:20:30", "0012", 3, "2,5", true, [1, 2]],
             {"CD": 7, "QT": 4.0, "VR": 1}]
  })");
  auto ds = json_to_dataset(form, "args[0] (items)");
  EXPECT_EQ(ds->FieldByName("DTABERTUR").AsDateTime(), DateTime::encode(2025, 1, 31, 10, 20, 30));
  EXPECT_EQ(ds->FieldByName("CD").AsString(), "001");
  EXPECT_EQ(ds->FieldByName("QT").Value().type(), Variant::Type::Integer);
  EXPECT_EQ(ds->FieldByName("VR").AsFloat(), 2.5);
  // The second row is an object that names no DTABERTUR, so that field is null.
  ds->Next();
  EXPECT_EQ(ds->FieldByName("CD").AsString(), "7");
  EXPECT_TRUE(ds->FieldByName("DTABERTUR").IsNull());

  // Output is always the explicit form, with date-times as ISO text and a declared size kept;
  // reading that output and writing it again must give the same JSON.
  const json back = dataset_to_json(*ds);
  EXPECT_EQ(back["rows"][0][0], "2025-01-31T10:20:30");
  EXPECT_EQ(back["fields"][1], json::parse(R"({"name": "CD", "type": "text", "size": 3})"));
  auto again = json_to_dataset(back, "x");
  EXPECT_EQ(dataset_to_json(*again), back);
}

// Each message begins with the place: the name passed in, then the row index from 0, the field
// name, or fields[i] and the offending key. "A" and "a" are refused as duplicate names, so names
// are compared without case.
TEST(JsonDataSet, ErrorsNameThePlace) {
  struct Case {
    const char* json_text;
    const char* place;
  };
  const Case cases[] = {
      {R"("text")", "datasets.cdsMovCaixa: expected a data set"},
      {R"([{"A": 1}, 5])", "datasets.cdsMovCaixa[1]: expected a row object"},
      {R"([{"A": 1}, {"A": {"b": 1}}])", "datasets.cdsMovCaixa[1].A: an object is not a value"},
      {R"({"fields": [{"name": "VRMOVIVEND", "type": "float"}], "rows": [[1], [2], ["abc"]]})",
       "datasets.cdsMovCaixa[2].VRMOVIVEND: expected float, got \"abc\""},
      {R"({"fields": [{"name": "D", "type": "datetime"}], "rows": [["31/02/2025"]]})",
       "datasets.cdsMovCaixa[0].D: expected date-time text"},
      {R"({"fields": [{"name": "Q", "type": "integer"}], "rows": [[1.5]]})",
       "datasets.cdsMovCaixa[0].Q: expected integer"},
      // Beyond a 64-bit integer: refused, never wrapped around to another number.
      {R"({"fields": [{"name": "Q", "type": "integer"}], "rows": [[18446744073709551615]]})",
       "datasets.cdsMovCaixa[0].Q: expected integer"},
      {R"({"fields": [{"name": "B", "type": "boolean"}], "rows": [["S"]]})",
       "datasets.cdsMovCaixa[0].B: expected boolean"},
      {R"({"fields": [{"name": "A"}], "rows": [[1, 2]]})",
       "datasets.cdsMovCaixa[0]: expected 1 values, got 2"},
      {R"({"fields": [{"name": "A"}], "rows": [{"B": 1}]})", "datasets.cdsMovCaixa[0].B: no such"},
      {R"({"fields": [{"name": "A", "type": "money"}]})", "datasets.cdsMovCaixa.fields[0].type"},
      {R"({"fields": [{"name": "A"}, {"name": "a"}]})", "datasets.cdsMovCaixa.fields[1].name"},
      {R"({"fields": [{"type": "text"}]})", "datasets.cdsMovCaixa.fields[0].name"},
      {R"({"fields": [], "rowz": []})", "datasets.cdsMovCaixa.rowz: unknown key"},
  };
  for (const Case& c : cases) {
    const std::string error =
        error_of([&] { json_to_dataset(json::parse(c.json_text), "datasets.cdsMovCaixa"); });
    // rfind(place, 0) == 0 checks that the message starts with the place, not merely that it
    // contains it.
    EXPECT_EQ(error.rfind(c.place, 0), 0u) << c.json_text << " → " << error;
  }
}

TEST(JsonDataSet, ClosingDataSetsByNameOrSlot) {
  ClosingDataSets sets;
  // With neither "datasets" nor "slots" the call returns false.
  EXPECT_FALSE(json_to_closing_datasets(json::parse(R"({"args": []})"), sets));
  // By name, a set that is left out or given as null ends as nullptr.
  ASSERT_TRUE(json_to_closing_datasets(
      json::parse(R"({"datasets": {"cdsMovCaixa": [{"V": 1}], "cdsPromocoes": null}})"), sets));
  EXPECT_EQ(sets.cdsItensVenda(), nullptr);
  ASSERT_NE(sets.cdsMovCaixa(), nullptr);
  EXPECT_EQ(sets.cdsMovCaixa()->RecordCount(), 1);
  EXPECT_EQ(sets.cdsPromocoes(), nullptr);

  // A second call replaces every set. Slot 0 is cdsItensVenda and slot 1 is cdsMovCaixa; an empty
  // array gives a set with no rows rather than nullptr.
  ASSERT_TRUE(
      json_to_closing_datasets(json::parse(R"({"slots": [[], [{"V": 1}, {"V": 2}]]})"), sets));
  ASSERT_NE(sets.cdsItensVenda(), nullptr);
  EXPECT_EQ(sets.cdsMovCaixa()->RecordCount(), 2);
  EXPECT_EQ(sets.cdsItensCanc(), nullptr);

  struct Case {
    const char* request;
    const char* mentions;
  };
  // A misspelled name, "datasets" that is not an object, both forms at once, 14 slots, and a bad
  // row named as slots[i][j] are all refused.
  const Case bad[] = {
      {R"({"datasets": {"cdsItensVendas": []}})", "datasets.cdsItensVendas: unknown data set"},
      {R"({"datasets": []})", "datasets: expected an object"},
      {R"({"datasets": {}, "slots": []})", "not both"},
      {R"({"slots": [[],[],[],[],[],[],[],[],[],[],[],[],[],[]]})", "at most 13"},
      {R"({"slots": [[], [{"V": 1}, 3]]})", "slots[1][1]"},
  };
  for (const Case& c : bad) {
    const std::string error =
        error_of([&] { json_to_closing_datasets(json::parse(c.request), sets); });
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.request << " → " << error;
  }
}

// Operations only this test binary has: a data set in and out by reference, and a look at the
// closing data sets the request carried.
const Registrar add_payment({"zelTestAddPayment",
                             {},
                             {{"payments", ArgType::DataSet, true}, {"value", ArgType::Float}},
                             [](CallContext& c) {
                               // Loads the argument, appends one row holding the second argument,
                               // and writes the data back into c.args[0]; that write is what the
                               // caller sees in answer["args"][0]. The result is the row count
                               // after the append.
                               ClientDataSet ds;
                               ds.SetData(c.args[0]);
                               ds.Append();
                               ds.FieldByName("VRMOVIVEND").set(c.args[1]);
                               ds.Post();
                               c.args[0] = ds.Data();
                               return Variant(ds.RecordCount());
                             }});

const Registrar count_items({"zelTestCountSlots", {}, {}, [](CallContext& c) {
                               std::vector<Variant> counts;
                               // One entry per slot: its row count, or null when the request gave
                               // no data set there.
                               for (const auto& slot : c.datasets.slots) {
                                 counts.push_back(slot ? Variant(slot->RecordCount())
                                                       : Variant::null());
                               }
                               return Variant::array_of(std::move(counts));
                             }});

TEST(JsonDataSetDoor, DataSetArgumentsGoInAndComeBackInTheEnvelope) {
  // The result 2 counts the given row plus the appended one, and args[0] comes back in the
  // explicit form.
  const json answer = call("zelTestAddPayment", json::parse(R"([[{"VRMOVIVEND": 10}], 2.5])"));
  EXPECT_EQ(answer["result"], 2);
  EXPECT_EQ(answer["args"][0]["fields"][0]["name"], "VRMOVIVEND");
  EXPECT_EQ(answer["args"][0]["rows"], json::parse("[[10.0], [2.5]]"));
  EXPECT_EQ(answer["args"][1], 2.5);

  const std::string error = error_of([] {
    call("zelTestAddPayment", json::parse(R"([{"fields": [{"name": "VRMOVIVEND", "type": "float"}],
                                               "rows": [["x"]]}, 1])"));
  });
  // For an argument the place is "args[i] (name)", and the row and field follow it.
  EXPECT_EQ(error.rfind("args[0] (payments)[0].VRMOVIVEND: expected float", 0), 0u) << error;
}

// JSON keeps whole numbers up to 2^64 - 1; beyond a 64-bit integer they are no integer at all.
TEST(JsonDataSetDoor, WholeNumbersBeyondAnIntegerNeverWrapAround) {
  // 9223372036854775807 is INT64_MAX and stays an Integer. 18446744073709551615 is 2^64 − 1, which
  // JSON can hold but int64 cannot, so it becomes a Float. Passed to Ajusta, whose second
  // parameter takes an integer, it is refused rather than wrapped.
  const Variant largest = json_to_value(json::parse("9223372036854775807"), "x");
  EXPECT_EQ(largest.type(), Variant::Type::Integer);
  EXPECT_EQ(largest.as_integer(), INT64_MAX);
  const Variant beyond = json_to_value(json::parse("18446744073709551615"), "x");
  EXPECT_EQ(beyond.type(), Variant::Type::Float);
  EXPECT_DOUBLE_EQ(beyond.as_float(), 18446744073709551615.0);

  const std::string error =
      error_of([] { call("Ajusta", json::parse(R"(["7", 18446744073709551615])")); });
  EXPECT_EQ(error.rfind("args[1] (width): expected integer", 0), 0u) << error;
}

// The request's "datasets" reach CallContext::datasets: slot 0 has 2 rows, slot 1 was not given
// and is null, and slot 12 (cdsPromocoes) was given empty and counts 0.
TEST(JsonDataSetDoor, TheDatasetsPresetReachesTheCall) {
  const json answer = call("zelTestCountSlots", json::parse(R"({"args": [],
      "datasets": {"cdsItensVenda": [{"A": 1}, {"A": 2}], "cdsPromocoes": []}})"));
  EXPECT_EQ(answer["result"][0], 2);
  EXPECT_EQ(answer["result"][1], nullptr);
  EXPECT_EQ(answer["result"][12], 0);
  EXPECT_NE(error_of([] {
              call("zelTestCountSlots", json::parse(R"({"datasets": {"cdsX": []}})"));
            }).find("datasets.cdsX"),
            std::string::npos);
}

// A valid closing: 51 params, all empty text except the indices set below; the first seven named
// data sets as empty arrays, with one item row in cdsItensVenda; and an output of four values.
json a_closing() {
  json params = json::array();
  for (int i = 0; i < 51; ++i) params.push_back("");
  params[1] = "2025-03-01T08:00:00";
  params[16] = 1;
  params[20] = "2025-03-01T12:00:00";
  params[29] = 0;
  params[33] = 0;
  params[41] = 0;
  params[43] = false;
  json datasets = json::object();
  // Each of these first seven names must be present, since dropping cdsItensEst is refused as
  // missing; later names such as cdsPromocoes may be absent and read as nullptr.
  for (int slot = 0; slot < 7; ++slot) datasets[ClosingDataSets::kNames[slot]] = json::array();
  datasets["cdsItensVenda"] = json::parse(R"([{"CDFILIAL": "0001", "VRPRECCOMVEN": 5}])");
  return {{"datasets", datasets}, {"params", params}, {"output", {0, "", "", ""}}};
}

TEST(ClosingDocument, AValidDocumentConvertsItsDateTimes) {
  ClosingDocument doc = parse_closing_document(a_closing());
  EXPECT_EQ(doc.params[1].as_date_time(), DateTime::encode(2025, 3, 1, 8));
  EXPECT_EQ(doc.params[20].type(), Variant::Type::DateTime);
  EXPECT_EQ(doc.params[16].as_integer(), 1);
  // high() is the last index: 50 for 51 params, and 3 for the four output values.
  EXPECT_EQ(doc.params.as_array().high(), 50);
  EXPECT_EQ(doc.output.as_array().high(), 3);
  EXPECT_EQ(doc.datasets.cdsItensVenda()->FieldByName("CDFILIAL").AsString(), "0001");
  EXPECT_EQ(doc.datasets.cdsPromocoes(), nullptr);
}

// Each case spoils one part of a fresh valid document, so the error can only come from that
// change; messages are matched anywhere, not as a prefix.
TEST(ClosingDocument, BadDocumentsNameThePlace) {
  struct Case {
    std::function<void(json&)> spoil;
    const char* mentions;
  };
  const Case cases[] = {
      {[](json& d) { d["params"] = "x"; }, "params: expected an array of 51 values"},
      {[](json& d) { d["params"].erase(50); }, "params: expected 51 values, got 50"},
      {[](json& d) { d["params"][20] = "ontem"; }, "params[20]: expected date-time text"},
      {[](json& d) { d["params"][16] = "um"; }, "params[16]: expected an integer"},
      {[](json& d) { d["params"][16] = json::parse("18446744073709551615"); },
       "params[16]: expected an integer"},
      {[](json& d) { d["params"][3] = json::object(); }, "params[3]: expected a printer counter"},
      {[](json& d) {
         d["output"] = {1, 2};
       },
       "output: expected an array of at least 4 values"},
      {[](json& d) { d["datasets"].erase("cdsItensEst"); }, "datasets.cdsItensEst: missing"},
      {[](json& d) { d["datasets"]["cdsMovCaixa"] = json::parse(R"([{"V": 1}, 2])"); },
       "datasets.cdsMovCaixa[1]"},
      {[](json& d) { d["datasets"]["cdsFoo"] = json::array(); }, "datasets.cdsFoo: unknown"},
      {[](json& d) { d["parms"] = 1; }, "parms: unknown key"},
  };
  for (const Case& c : cases) {
    json doc = a_closing();
    c.spoil(doc);
    const std::string error = error_of([&] { parse_closing_document(doc); });
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
  }
  // Indices past 20 are checked against their declared types too: a closing never records what
  // it would have had to fall back from.
  for (const auto& [index, value] : std::vector<std::pair<int, json>>{{41, "not a number"},
                                                                      {29, "not a date"}}) {
    json doc = a_closing();
    doc["params"][index] = value;
    const std::string error = error_of([&] { parse_closing_document(doc); });
    EXPECT_NE(error.find("params[" + std::to_string(index) + "]"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace zel::api

namespace zel::api {
namespace {

// Counts runs of zelTestCounted; each test resets it, because registrars live for the whole
// binary.
int calls_made = 0;
const Registrar counted({"zelTestCounted", {}, {}, [](CallContext&) {
                           return Variant(++calls_made);
                         }});
const Registrar raising({"zelTestRaise", {}, {{"message", ArgType::Text}}, [](CallContext& c) {
                           throw Error(c.args[0].as_string());
                           return Variant();
                         }});

// The batch stops at the first call that raises: two answers, and the third call never runs.
// Giving zelTestCounted an argument it does not take makes the whole batch throw RequestError
// before any call runs.
TEST(Batch, TheFirstCallThatRaisesEndsTheList) {
  calls_made = 0;
  const BatchResult result = run_batch(Json::parse(R"([
      {"op": "zelTestCounted"}, {"op": "zelTestRaise", "args": ["Ven_Con"]},
      {"op": "zelTestCounted"}])"));
  EXPECT_TRUE(result.failed);
  ASSERT_EQ(result.answers.size(), 2u);
  EXPECT_EQ(result.answers[0]["result"], 1);
  EXPECT_EQ(result.answers[1]["error"], "Ven_Con");
  EXPECT_EQ(calls_made, 1);

  calls_made = 0;
  EXPECT_THROW(run_batch(Json::parse(R"([{"op": "zelTestCounted"}, {"op": "zelTestCounted",
                                          "args": [1]}])")),
               RequestError);
  EXPECT_EQ(calls_made, 0) << "a bad call found before any call runs";
}

}  // namespace
}  // namespace zel::api
