/*
 * Reports a closed sale to the cash-back platform, or releases the cash-back it reserved, with one
 * POST per call. LoadDadosGCOM must first put the store's settings into module.cdsDadosGCOM.
 * GeraCashBackGCOM takes the address, brand and token from the first row of those settings and
 * opens the sale's rows in the adqVendaGCOM statement. It builds the XML body from those rows, or
 * from cdsItensVenda for a release, and sends it to address/operation with a bearer token. The
 * answer text then decides the result through read_cashback_answer, and adqVendaGCOM stays open on
 * its last row for the closing to read.
 */
#include "integrations/cashback_client.h"

#include <pugixml.hpp>

#include "core/error.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "integrations/cashback_answer.h"
#include "integrations/https_request.h"
#include "integrations/service_texts.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

// The platform may take a while to work out a balance; a closing waits for it this long.
constexpr const char* kPlatformTimeout = "15";

// The platform reads an empty optional text as the word "null".
std::string or_null(const std::string& text) { return text.empty() ? "null" : text; }

// The values of the row the sale data stands on after the product loop: the last one.
struct ClientValues {
  std::string consumer_name;
  std::string tax_number;
  std::string phone;
  std::string reserve;
  // Holds this row's VRDESCGCOM, which decides both usedCashback and usedCashbackValue.
  double used_cashback = 0;
};

// Header elements come from the first row, there is one prod per row, and client and cashback come
// from the last row; the caller has already checked that the statement is not at its end.
pugi::xml_document balance_document(db::Query& sale, const std::string& brand) {
  pugi::xml_document document;
  pugi::xml_node data = document.append_child("root").append_child("data");
  sale.first();
  const std::string origin = sale.as_string("IDORIGEMVENDA");
  const double fee = sale.as_float("VRTXSEVENDA");
  add_text_element(data, "brandId", brand);
  add_text_element(data, "cnpj", sale.as_string("NRINSJURIEST"));
  add_text_element(data, "orderOrigin", origin);
  add_text_element(data, "isTakeOut", sale.as_string("IDRETBALLOJA"));
  add_text_element(data, "subProjectId", sale.as_string("IDSUBPROJETO"));
  add_text_element(data, "saleCode", sale.as_string("NRNOTAFISCALCE"));
  add_text_element(data, "saleExtCode", or_null(sale.as_string("NRCOMANDAEXT")));
  add_text_element(data, "saleDate", service_date_text(sale.field("DTVENDA")));
  add_text_element(data, "totalValue", money_text(sale.as_float("VRTOTVENDA")));
  add_text_element(data, "eligibleValue", money_text(ExactDecimal(sale.as_float("VRTOTEGIBILE"))));
  // A delivery charges a delivery fee, every other sale a service fee; the other one is 0.
  add_text_element(data, "deliveryFee", origin == "DLV" ? money_text(fee) : "0");
  add_text_element(data, "serviceFee", origin != "DLV" ? money_text(fee) : "0");
  add_text_element(data, "discount", money_text(sale.as_float("VRDESCGCOM")));

  pugi::xml_node products = data.append_child("products");
  ClientValues client;
  for (; !sale.eof(); sale.next()) {
    // For example, VRDESITVEND 5.00 and VRRATDESCVEN 3.00 send a discount of 2.00 when used is
    // above 0, and 5.00 when it is 0.
    const double used = sale.as_float("VRDESCGCOM");
    // With cash-back used, the item's share of the sale discount is the cash-back itself, which
    // the platform counts apart.
    const double item_discount = used > 0 ? ExactDecimal(sale.as_float("VRDESITVEND") -
                                                         sale.as_float("VRRATDESCVEN"))
                                          : sale.as_float("VRDESITVEND");
    pugi::xml_node prod = products.append_child("prod");
    add_text_element(prod, "productName", sale.as_string("NMPRODUTO"));
    add_text_element(prod, "productCode", sale.as_string("CDPRODUTO"));
    add_text_element(prod, "value", money_text(sale.as_float("VRUNITVEND")));
    add_text_element(prod, "quantity", money_text(sale.as_float("QTPRODVEND")));
    add_text_element(prod, "discount", money_text(item_discount));
    // This is overwritten on each row, so after the loop it holds the last row's values.
    client = {sale.as_string("NMCONSVEND"), sale.as_string("NRINSCRCONS"),
              sale.as_string("NRTELGCOM"), sale.as_string("IDRESERVEGCOM"), used};
  }

  // The sale data stays on its last row, where the closing reads the cash-back it used.
  sale.first();
  // After the loop the statement is past its end; with 4 rows, first and 3 next calls land on the
  // fourth, and a single row needs none.
  for (size_t row = 1; row < sale.record_count(); ++row) sale.next();

  pugi::xml_node consumer = data.append_child("client");
  add_text_element(consumer, "consumerName", or_null(client.consumer_name));
  add_text_element(consumer, "cpf", or_null(client.tax_number));
  // The phone goes as it stands, without the "null" substitution that the name and tax number get.
  add_text_element(consumer, "phone", client.phone);
  pugi::xml_node cashback = data.append_child("cashback");
  // An empty reserve is sent as "0".
  add_text_element(cashback, "reserveId", client.reserve.empty() ? "0" : client.reserve);
  add_text_element(cashback, "usedCashback", client.used_cashback > 0 ? "true" : "false");
  add_text_element(cashback, "usedCashbackValue", money_text(client.used_cashback));
  return document;
}

// The release body comes from the current row of cdsItensVenda, not from the sale statement, and
// this throws when that data set is missing or inactive.
pugi::xml_document release_document(TrdmFuncoesGeral& module) {
  ClientDataSet* items = module.datasets.cdsItensVenda();
  if (!items || !items->Active()) {
    throw Error("deleteReserve: cdsItensVenda não informado");
  }
  pugi::xml_document document;
  pugi::xml_node data = document.append_child("root").append_child("data");
  add_text_element(data, "reserveId", items->FieldByName("IDRESERVEGCOM").AsString());
  add_text_element(data, "consumerId", items->FieldByName("IDCONSUMERGCOM").AsString());
  return document;
}

// Reads the platform's answer; its message, when it has one, goes to the log.
bool read_answer(const std::string& answer) {
  // An unreadable <root> document throws here and propagates out of GeraCashBackGCOM.
  const CashbackAnswer read = read_cashback_answer(answer);
  if (read.message) LogGCOM("message: " + *read.message);
  return read.accepted;
}

}  // namespace

// The query is closed once its rows are copied into the packet.
Variant getDadosGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& store) {
  db::Query& q = module.statement("adqDadosGCOM");
  q.set_param("P_CDFILIAL", branch);
  q.set_param("P_CDLOJA", store);
  module.OpenADOQuery(q);
  Variant packet = ClientDataSet::from_rows(q.rows().columns, q.rows().rows)->Data();
  q.close();
  return packet;
}

// This replaces whatever settings data set the module held before.
Variant LoadDadosGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                      const std::string& store) {
  Variant packet = getDadosGCOM(module, branch, store);
  auto settings = std::make_shared<ClientDataSet>();
  settings->SetData(packet);
  module.cdsDadosGCOM = std::move(settings);
  return packet;
}

// Unlike getDadosGCOM, this leaves the statement open, because callers read adqVendaGCOM by name
// afterwards.
Variant getVendaGCOM(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number) {
  db::Query& q = module.statement("adqVendaGCOM");
  q.set_param("P_CDFILIAL", branch);
  q.set_param("P_CDCAIXA", cash_register);
  q.set_param("P_NRSEQVENDA", sale_number);
  module.OpenADOQuery(q);
  return ClientDataSet::from_rows(q.rows().columns, q.rows().rows)->Data();
}

bool GeraCashBackGCOM(TrdmFuncoesGeral& module, const std::string& operation,
                      const std::string& branch, const std::string& cash_register,
                      const std::string& sale_number) {
  LogGCOM("Função: GeraCashBackGCOM");
  // A loaded but empty settings data set does not throw; address, brand and token are then empty.
  ClientDataSet* settings = module.cdsDadosGCOM.get();
  if (!settings || !settings->Active()) {
    throw Error("GeraCashBackGCOM: configuração da plataforma GCOM não carregada (getDadosGCOM)");
  }
  settings->First();
  const bool has_settings = !settings->Eof();
  const std::string address = has_settings ? settings->FieldByName("CDURLGCOM").AsString() : "";
  // The packet is dropped; what counts is the statement this leaves open.
  getVendaGCOM(module, branch, cash_register, sale_number);
  db::Query& sale = module.statement("adqVendaGCOM");

  LogGCOM("Endpoint: " + operation);
  LogGCOM("URL Api: " + address);
  LogGCOM("Sequencial Venda: " + sale_number);

  pugi::xml_document document;
  if (operation == "generateBalance") {
    // Without a phone the platform cannot find the consumer: nothing to report.
    if (sale.eof() || sale.as_string("NRTELGCOM").empty()) return true;
    const std::string brand = has_settings ? settings->FieldByName("CDBRANDIDGCOM").AsString() : "";
    document = balance_document(sale, brand);
  } else if (operation == "deleteReserve") {
    document = release_document(module);
  } else {
    // Any other operation sends nothing and counts as accepted.
    return true;
  }
  const std::string body = document_text(document, &LogGCOM);
  LogGCOM("Xml Body: " + body);

  // The Authorization value always holds "Bearer ", even with an empty token, so RequisicaoHTTPS
  // refuses any address that is not https. Its status 0 answer lacks the success marker and reads
  // as not accepted.
  const std::string token = has_settings ? settings->FieldByName("IDTOKENAPIGCOM").AsString() : "";
  const std::string answer = RequisicaoHTTPS(
      {address + "/" + operation, "POST", body, "xml", kPlatformTimeout, "Bearer " + token},
      &LogGCOM);
  // Only the balance report's raw answer is logged.
  if (operation == "generateBalance") LogGCOM("Response: " + answer);
  return read_answer(answer);
}

}  // namespace zel
