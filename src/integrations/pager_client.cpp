/*
 * Posts a recorded sale to the pager service and keeps what it answers. IntegraPagerDig brackets
 * send_order between the INICIO and FIM log lines. send_order reads the service address from the
 * general parameters, opens the sale's rows, builds the XML order with order_document and posts it
 * with the header value from pager_authorization. The answer's document part, cut out by
 * pager_answer_document, goes to getIntePagerDig, which puts the order identifier and QR-code
 * address into elements 0 and 1 of `result`. setIntePagerDig is a separate step that writes those
 * two elements onto the sale row.
 */
#include "integrations/pager_client.h"

#include <cstdlib>
#include <optional>

#include <pugixml.hpp>

#include "core/rounding.h"
#include "core/text.h"
#include "integrations/https_request.h"
#include "integrations/pager_answer.h"
#include "integrations/service_texts.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "module/settings_file.h"

namespace zel {
namespace {

// The service answers within seconds; a closing must not wait longer for it.
constexpr const char* kPagerTimeout = "10";

// The order document: header values from the first row, one `prod` per item row.
pugi::xml_document order_document(db::Query& sale) {
  pugi::xml_document document;
  pugi::xml_node data = document.append_child("root").append_child("data");
  // Header values come from the first row, and the item loop below starts from that same row
  // without advancing, so a first row that is also an item row is read both as header and as a
  // product.
  sale.first();
  add_text_element(data, "showTimer",
                   sale.as_string("IDUSATMPMEDPGE") == "S" ? "true" : "false");
  add_text_element(data, "showDelayedOrderMessage",
                   sale.as_string("IDMSGATRASOPGE") == "S" ? "true" : "false");
  add_text_element(data, "clientLogoImg", sale.as_string("BS64IMGPGEDIG"));
  add_text_element(data, "estimatedTime", number_text(sale.as_float("NRTEMPOPRODUCAO")));
  add_text_element(data, "saleAddress", sale.as_string("DSENDPGEDIG"));
  add_text_element(data, "saleSeq", sale.as_string("NRNOTAFISCALCE"));
  add_text_element(data, "posOpeningDate", service_date_text(sale.field("DTVENDA")));
  add_text_element(data, "totalValue", money_text(sale.as_float("VRTOTVENDA")));
  // The service shows the order password instead of the invoice number only when the branch asks
  // for it and the order has one.
  const std::string password = sale.as_string("CDSENHAPED");
  if (sale.as_string("IDSEQEXPGEDIG") == "P" && !password.empty()) {
    add_text_element(data, "altSeq", password);
  }
  pugi::xml_node products = data.append_child("products");
  for (; !sale.eof(); sale.next()) {
    if (sale.is_null("NRSEQUITVEND")) continue;  // the header row of a sale without items
    const double quantity = sale.as_float("QTPRODVEND");
    const double unit_value = sale.as_float("VRUNITVEND");
    // Line total is quantity times unit value rounded to two places, minus the item discount, plus
    // the item surcharge; for example 2 × 4.99 = 9.98, less a 1.00 discount and plus a 0.50
    // surcharge, gives 9.48.
    const double total = ExactDecimal(RoundDec(quantity * unit_value, 2) -
                                      sale.as_float("VRDESITVEND") + sale.as_float("VRACRITVEND"));
    pugi::xml_node prod = products.append_child("prod");
    add_text_element(prod, "productCode", sale.as_string("CDPRODUTO"));
    add_text_element(prod, "productName", sale.as_string("NMPRODUTO"));
    add_text_element(prod, "quantity", number_text(quantity));
    add_text_element(prod, "unitValue", money_text(unit_value));
    add_text_element(prod, "totalValue", money_text(total));
  }
  return document;
}

// The steps between the opening and the closing lines of the log.
bool send_order(TrdmFuncoesGeral& module, const std::string& branch,
                const std::string& cash_register, const std::string& sale_number,
                Variant& result) {
  db::Query& parameters = module.statement("adqGerParamGeral");
  module.OpenADOQuery(parameters);
  // A missing parameter row yields an empty address, which is treated the same as an address left
  // blank.
  const std::string base = parameters.eof() ? "" : parameters.as_string("CDURLPGEDIG");
  if (base.empty()) {
    LogPagerDig("RETORNO   = Endereço da API não parametrizado.");
    return false;
  }
  // Exactly one "/" between the configured address and "order".
  const std::string address = base + (base.back() == '/' ? "" : "/") + "order";

  db::Query& sale = module.statement("adqDadosVenda");
  sale.set_param("P_CDFILIAL", branch);
  sale.set_param("P_CDCAIXA", cash_register);
  sale.set_param("P_NRSEQVENDA", sale_number);
  module.OpenADOQuery(sale);
  if (sale.is_empty()) {
    // Nothing to follow: an order without its sale would reach the customer's pager empty.
    LogPagerDig("RETORNO   = Venda não encontrada: " + branch + "/" + cash_register + "/" +
                sale_number + ".");
    return false;
  }
  pugi::xml_document document = order_document(sale);
  // The body is built before any request line is logged, so the log shows exactly the text that is
  // posted.
  const std::string body = document_text(document, &LogPagerDig);

  LogPagerDig("P_CDFILIAL   = " + branch);
  LogPagerDig("P_CDCAIXA    = " + cash_register);
  LogPagerDig("P_NRSEQVENDA = " + sale_number);
  LogPagerDig("P_URL        = " + address);
  LogPagerDig("P_XML        = " + body);
  LogPagerDig(std::string("P_TIMEOUT    = ") + kPagerTimeout);

  const std::string authorization = pager_authorization();
  // A missing authorization does not stop the send; the request still goes out, only without the
  // header, and the log records that.
  if (authorization.empty()) {
    LogPagerDig(
        "P_AUTH       = não configurada (ZEL_PAGER_AUTH ou PagerAuthorization em settings.json); "
        "enviado sem Authorization.");
  }
  const std::string answer =
      RequisicaoHTTPS({address, "POST", body, "xml", kPagerTimeout, authorization}, &LogPagerDig);
  // Line breaks are taken out so the whole answer stays on one log line.
  LogPagerDig("RETORNO      = " + without_line_breaks(answer));

  Variant ok;
  // Only the document part of the transport answer is parsed; when it cannot be read as an order,
  // ok stays false and `result` is left as it was.
  getIntePagerDig(pager_answer_document(answer), result, ok);
  return ok.as_boolean();
}

}  // namespace

std::string pager_authorization() {
  // The environment variable wins only when it is set and non-empty; an empty value falls through
  // to the settings file.
  if (const char* value = std::getenv("ZEL_PAGER_AUTH"); value && *value) return value;
  return SettingsFile::in_home().get("PagerAuthorization").value_or("");
}

bool IntegraPagerDig(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number,
                     Variant& result) {
  // A line of 50 dashes separates one send from the next in the pager log.
  LogPagerDig(std::string(50, '-'));
  LogPagerDig("INICIO");
  bool ok = false;
  try {
    ok = send_order(module, branch, cash_register, sale_number, result);
  } catch (...) {
    // The closing line is written on failures too; the failure itself goes on to the caller.
    LogPagerDig("FIM");
    throw;
  }
  LogPagerDig("FIM");
  return ok;
}

void getIntePagerDig(const std::string& answer, Variant& result, Variant& ok) {
  // Set before anything is read, so every early return leaves ok false.
  ok = false;
  const std::optional<PagerOrder> order = read_pager_document(answer);
  if (!order) return;
  // An existing array is kept, so elements other than 0 and 1 that the caller already set survive;
  // only a non-array value is replaced.
  if (!result.is_array()) result = Variant::array(0, 9);
  result[0] = order->order_id;
  result[1] = order->url;
  ok = true;
}

void setIntePagerDig(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number,
                     const Variant& result) {
  db::Query& status = module.statement("adqStatusVenda");
  status.set_param("P_CDFILIAL", branch);
  status.set_param("P_CDCAIXA", cash_register);
  status.set_param("P_NRSEQVENDA", sale_number);
  module.OpenADOQuery(status);
  // A missing sale row reads as an empty state, which the update below turns into "A".
  const std::string current = status.eof() ? "" : status.as_string("IDIMPVENDA");

  db::Query& update = module.statement("acmUpdRetPagerDig");
  // Expects `result` as getIntePagerDig leaves it: an array holding the order identifier at 0 and
  // the address at 1.
  update.set_param("P_CDPEDPGEDIG", result[0].as_string());
  update.set_param("P_CDURLQRCODEPGE", result[1].as_string());
  update.set_param("P_IDIMPVENDA", current == "I" ? "I" : "A");
  update.set_param("P_CDFILIAL", branch);
  update.set_param("P_CDCAIXA", cash_register);
  update.set_param("P_NRSEQVENDA", sale_number);
  // Runs on the module's general connection, the same one the other sale updates use.
  update.execute(module.adcFuncoesGerais());
}

}  // namespace zel
