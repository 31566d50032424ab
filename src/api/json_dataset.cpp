/*
 * Converts JSON into client data sets and back, and gathers the closing's data sets from a
 * request. json_to_dataset has json_to_table build a table image, then loads it into a new
 * ClientDataSet, so that both format errors and load errors come out as RequestError.
 * json_to_closing_datasets takes either a "datasets" object keyed by module name or a "slots"
 * array, runs each entry through json_to_dataset with a path such as "slots[2]", and writes its
 * output only after every entry has loaded.
 */
#include "api/json_dataset.h"

#include "api/dispatcher.h"
#include "dataset/json_form.h"

namespace zel::api {

namespace {

using json = Json;

// [[noreturn]] lets callers use fail inside a branch without a return after it. The "place: "
// prefix tells the client where in the request the fault lies.
[[noreturn]] void fail(const std::string& place, const std::string& what) {
  throw RequestError(place + ": " + what);
}

}  // namespace

std::shared_ptr<ClientDataSet> json_to_dataset(const json& value, const std::string& place) {
  TableImage image;
  try {
    image = json_to_table(value, place);
  } catch (const DataSetFormatError& e) {
    // The format error's text is kept unchanged; only the load errors below get the place prefixed
    // by fail.
    throw RequestError(e.what());
  }
  // Fields the data set refuses (two names that differ only in case, for one) make a request
  // that cannot be made, named by its place.
  auto ds = std::make_shared<ClientDataSet>();
  try {
    ds->LoadImage(std::move(image));
  } catch (const Error& e) {
    fail(place, e.what());
  }
  return ds;
}

json dataset_to_json(const ClientDataSet& data_set) { return table_to_json(data_set.Image()); }

// On a false answer or a throw, `out` is untouched, because the sets are built in a local and
// moved into `out` only at the end.
bool json_to_closing_datasets(const json& request, ClosingDataSets& out) {
  if (!request.is_object()) return false;
  auto by_name = request.find("datasets");
  auto by_slot = request.find("slots");
  if (by_name == request.end() && by_slot == request.end()) return false;
  if (by_name != request.end() && by_slot != request.end()) {
    throw RequestError(
        "give the data sets either as \"datasets\" by name or as \"slots\", not both");
  }
  ClosingDataSets sets;
  if (by_name != request.end()) {
    if (!by_name->is_object()) fail("datasets", "expected an object of data sets by module name");
    for (const auto& [name, value] : by_name->items()) {
      int slot = -1;
      // Exact, case-sensitive match against the module names; an unknown name leaves slot at -1.
      for (int i = 0; i < ClosingDataSets::kCount; ++i) {
        if (name == ClosingDataSets::kNames[static_cast<size_t>(i)]) slot = i;
      }
      if (slot < 0) {
        // The refusal lists every known name, comma-separated, so the client can correct the key.
        std::string names;
        for (const char* n : ClosingDataSets::kNames)
          names += (names.empty() ? "" : ", ") + std::string(n);
        fail("datasets." + name, "unknown data set; the closing's data sets are " + names);
      }
      // A null entry leaves its slot empty, the same as leaving the name out.
      if (!value.is_null())
        sets.slots[static_cast<size_t>(slot)] = json_to_dataset(value, "datasets." + name);
    }
  } else {
    if (!by_slot->is_array() || by_slot->size() > ClosingDataSets::kCount) {
      fail("slots", "expected an array of at most 13 data sets");
    }
    // Position is slot: the third element fills slot 2, and slots past the array's end stay empty.
    for (size_t i = 0; i < by_slot->size(); ++i) {
      const json& value = (*by_slot)[i];
      if (!value.is_null())
        sets.slots[i] = json_to_dataset(value, "slots[" + std::to_string(i) + "]");
    }
  }
  out = std::move(sets);
  return true;
}

}  // namespace zel::api
