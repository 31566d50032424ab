// Applies the front door's call options to the module before each operation runs.
#include "api/dispatcher.h"
#include "core/error.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"

namespace zel {
namespace {

// A database named by the front door (zel call --db) that cannot be reached makes the request
// one that cannot be made: the caller hears so before anything runs. Without --db the module
// keeps whatever database it was pointed at (the host's connection string, or a test's).
void prepare_call(const api::OperationSpec& /*operation*/, api::CallContext& context) {
  // The closing's data sets a request carries take the module's slots, as a closing stores them,
  // so the table and tab operations and sale recording read them as they would in a closing. A
  // request without them finds the slots empty: every request stands on its own, and none is
  // served from the data sets of an earlier one.
  TrdmFuncoesGeral::instance().datasets =
      context.datasets_given ? context.datasets : ClosingDataSets{};
  const std::string& url = context.options.database_url;
  if (url.empty()) return;
  TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
  module.use_database(url);
  try {
    TryConnect(module);
  } catch (const DatabaseError& e) {
    throw api::RequestError(e.what());
  }
}

struct PreparerRegistration {
  PreparerRegistration() { api::set_preparer(&prepare_call); }
};
const PreparerRegistration registration;

}  // namespace
}  // namespace zel
