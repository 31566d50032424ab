// What front ends send through the one door: a closing document, or an operation's request
// with arguments of every kind and the closing's data sets. Any text is either taken or refused
// with a RequestError naming the place; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "api/batch.h"
#include "api/dispatcher.h"
#include "api/json_dataset.h"

namespace {

// An operation taking one argument of every kind, so one request exercises every conversion.
const zel::api::Registrar every_kind({"fuzzEveryKind",
                                      {},
                                      {{"texto", zel::api::ArgType::Text, false},
                                       {"valor", zel::api::ArgType::Float, false},
                                       {"numero", zel::api::ArgType::Integer, false},
                                       {"sinal", zel::api::ArgType::Boolean, false},
                                       {"data", zel::api::ArgType::DateTime, false},
                                       {"qualquer", zel::api::ArgType::Variant, true},
                                       {"conjunto", zel::api::ArgType::DataSet, true}},
                                      [](zel::api::CallContext&) { return zel::Variant(); }});

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const zel::api::Json request = zel::api::Json::parse(text, nullptr, false);
  if (request.is_discarded()) return 0;
  try {
    zel::api::ClosingDocument closing = zel::api::parse_closing_document(request);
    (void)closing;
  } catch (const zel::api::RequestError&) {
  }
  try {
    zel::api::PreparedCall call = zel::api::prepare("fuzzEveryKind", request);
    for (const auto& slot : call.context.datasets.slots) {
      if (slot) (void)zel::api::dataset_to_json(*slot);
    }
  } catch (const zel::api::RequestError&) {
  }
  try {
    const auto data_set = zel::api::json_to_dataset(request, "fuzz");
    const zel::api::Json written = zel::api::dataset_to_json(*data_set);
    (void)zel::api::json_to_dataset(written, "fuzz again");  // what we write we read back
  } catch (const zel::api::RequestError&) {
  }
  return 0;
}
