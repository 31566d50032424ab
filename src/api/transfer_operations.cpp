// Doors of the reference data transfer, the deleted-row cache and the server address. Tables are
// named, never given as statement texts: the local data a key is looked up in is a table of the
// database with an optional filter in the filter syntax of client data sets.
#include <memory>

#include "api/dispatcher.h"
#include "api/door_helpers.h"
#include "dataset/client_data_set.h"
#include "integrations/server_address.h"
#include "module/funcoes_geral.h"
#include "transfer/cache_keys.h"
#include "transfer/deleted_row_cache.h"
#include "transfer/row_transfer.h"

namespace zel::api {
namespace {

using Strategy = long (*)(TrdmFuncoesGeral&, const std::string&, const std::string&,
                          const std::string&, const std::string&);

// The transfer operations answer the number of rows moved into the principal table.
Registrar transfer_door(const char* name, Strategy strategy) {
  return Registrar({name,
                    {},
                    {text_param("temporary_table"), text_param("principal_table"),
                     text_param("unused1"), text_param("unused2")},
                    [strategy](CallContext& c) {
                      return Variant(static_cast<int64_t>(
                          strategy(module(), text(c, 0), text(c, 1), text(c, 2), text(c, 3))));
                    }},
                   // Reference data is replaced wholesale: never a register's call.
                   access_for(Role::Admin));
}

const Registrar transfere_dados = transfer_door("TransfereDados", &TransfereDados);
const Registrar insere_tabela = transfer_door("InsereTabela", &InsereTabela);
const Registrar insere_tabela_mesa = transfer_door("InsereTabelaMesa", &InsereTabelaMesa);

const Registrar separa_string({"SeparaString",
                               {},
                               {text_param("text"),
                                text_param("prefix"),
                                {"result", ArgType::Text, true},
                                text_param("separator")},
                               [](CallContext& c) {
                                 std::string result;
                                 SeparaString(text(c, 0), text(c, 1), result, text(c, 3));
                                 c.args[2] = Variant(result);
                                 return Variant();
                               }},
                              access_for(Role::Register));

// The staged row is the first row of the data set given as source (mode "A"); other modes read
// the module's current recorded deletion and take no source (null).
const Registrar existe_registro({"ExisteRegistro",
                                 {},
                                 {text_param("mode"),
                                  {"source", ArgType::DataSet},
                                  text_param("local_table"),
                                  text_param("filter"),
                                  text_param("table"),
                                  text_param("lookup_columns")},
                                 [](CallContext& c) {
                                   std::unique_ptr<ClientDataSet> source;
                                   if (!c.args[1].is_empty()) {
                                     source = std::make_unique<ClientDataSet>();
                                     source->SetData(c.args[1]);
                                   }
                                   const auto target =
                                       open_local_data(module(), text(c, 2), text(c, 3));
                                   return Variant(ExisteRegistro(module(), text(c, 0), source.get(),
                                                                 *target, text(c, 4), text(c, 5)));
                                 }},
                                access_for(Role::Admin));

// Answers the number of rows deleted. Hosts call it with the table, the lookup columns and the
// local data; the filter on the local data may be left out, and the whole table is then used.
const Registrar deleta_cache({"DeletaCache",
                              {},
                              {text_param("table"),
                               text_param("lookup_columns"),
                               text_param("local_table"),
                               {.name = "filter", .type = ArgType::Text, .optional = true}},
                              [](CallContext& c) {
                                return Variant(static_cast<int64_t>(DeletaCache(
                                    module(), text(c, 0), text(c, 1), text(c, 2), text(c, 3))));
                              }},
                             access_for(Role::Admin));

// A plain exported function: under its unit-qualified name and under both spellings of its
// plain name.
const Registrar busca_ip_server(
    {"BuscaIpServer",
     {"Srv_Zel90000.BuscaIpServer", "BuscaIPServer"},
     {text_param("address"), text_param("alternative_address"), {"result", ArgType::Variant, true}},
     [](CallContext& c) {
       return Variant(BuscaIpServer(module(), text(c, 0), text(c, 1), c.args[2]));
     }},
    access_for(Role::Register));

}  // namespace
}  // namespace zel::api
