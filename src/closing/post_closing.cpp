#include "closing/post_closing.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "core/text.h"
#include "core/trace_flush.h"
#include "dataset/client_data_set.h"
#include "integrations/cashback_client.h"
#include "integrations/loyalty_points.h"
#include "integrations/pager_client.h"
#include "integrations/partner_calls.h"
#include "integrations/partner_send_marks.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "sales/sale_lookups.h"

namespace zel {
namespace {

using partner::Entry;

// Partner services read money as "0.00" with a point, whatever the locale's decimal separator.
std::string money_text(double value) {
  return StringReplaceAll(FormatFloat("0.00", value), ",", ".");
}

// Element 0 of the partner reply variable, read after a call that returned true.
const Variant& reply_0() {
  static const Variant kNone;
  if (!oleRetornoFid.is_array() || oleRetornoFid.as_array().items.empty()) return kNone;
  return oleRetornoFid[oleRetornoFid.as_array().low];
}

// A generic partner call with a fresh 0..9 reply variable.
bool call_fresh(Entry entry, const std::vector<Variant>& request) {
  oleRetornoFid = partner::fresh_reply();
  return partner::CallGeneric(entry, request, oleRetornoFid);
}

// A generic partner call that keeps the reply variable as the previous call left it.
bool call_keeping_reply(Entry entry, const std::vector<Variant>& request) {
  return partner::CallGeneric(entry, request, oleRetornoFid);
}

const Variant kEmpty{std::string()};
const Variant kZero{int64_t{0}};

constexpr int kCoreBankingAttempts = 2;
constexpr int kCashbackAttempts = 3;

}  // namespace

void report_after_commit(const std::string& sale_number, const std::string& step,
                         const std::string& cause) {
  const std::string text = "Venda " + sale_number + " gravada, mas falhou " + step + ": " + cause;
  try {
    LogGeraVenda(text);
    flush_trace();
  } catch (const std::exception&) {  // guarded: the sale log may be what failed; the host still hears
  }
  Mensagem(text, 3);
}

void reply_into_output(const Variant& reply, Variant& output) {
  if (!reply.is_array()) return;
  const VariantArray& from = reply.as_array();
  VariantArray& to = output.as_array();
  for (int i = std::max(from.low, to.low + 1); i <= from.high(); ++i) {
    while (to.high() < i) to.items.emplace_back();
    to.items[static_cast<size_t>(i - to.low)] = from.items[static_cast<size_t>(i - from.low)];
  }
}

PostClosingIntegrations::PostClosingIntegrations(TrdmFuncoesGeral& module,
                                                 const ClosingParams& params,
                                                 std::string sale_number,
                                                 const ClientDataSet* statement_rows,
                                                 Variant& output)
    : module_(module),
      params_(params),
      sale_number_(std::move(sale_number)),
      statement_rows_(statement_rows),
      output_(output) {}

template <class Step>
void PostClosingIntegrations::step(const char* name, Step body) {
  try {
    (this->*body)();
  } catch (const std::exception& e) {  // guarded step: nothing after the commit undoes the sale
    report_after_commit(sale_number_, name, e.what());
  }
}

void PostClosingIntegrations::run() {
  step("o saldo central do consumidor", &PostClosingIntegrations::central_consumer_statement);
  step("o débito central do consumidor", &PostClosingIntegrations::central_consumer_debit);
  step("o envio do extrato do consumidor", &PostClosingIntegrations::statement_send);
  step("a fidelidade 4ALL", &PostClosingIntegrations::loyalty_4all);
  step("a fidelidade UDS", &PostClosingIntegrations::loyalty_uds);
  step("o carrinho de promoções", &PostClosingIntegrations::promotion_cart);
  step("a fidelidade online", &PostClosingIntegrations::online_loyalty_balance);
  step("o Pager Digital", &PostClosingIntegrations::pager);
  step("o vale-presente", &PostClosingIntegrations::gift_voucher);
  step("o core bancário", &PostClosingIntegrations::core_banking);
  step("a pontuação de fidelidade", &PostClosingIntegrations::loyalty_points);
  step("a fidelidade Olga", &PostClosingIntegrations::olga_loyalty);
  step("o FixeCRM", &PostClosingIntegrations::fixe_crm);
  step("o envio da NFC-e", &PostClosingIntegrations::nfce_send);
  step("o cash-back GCOM", &PostClosingIntegrations::cashback);
}

std::string PostClosingIntegrations::store_parameter(const std::string& column) const {
  db::Query& paravend = module_.statement("adqParaVend");
  if (!paravend.active() || paravend.eof() || !paravend.has_field(column)) return "";
  return paravend.as_string(column);
}

std::string PostClosingIntegrations::order_column(const std::string& column) const {
  ClientDataSet* items = module_.datasets.cdsItensVenda();
  if (items == nullptr || !items->Active() || items->IsEmpty()) return "";
  items->First();
  Field* field = items->FindField(column);
  return field == nullptr ? std::string() : field->AsString();
}

bool PostClosingIntegrations::amount(const char* column, const char* step, double& value) const {
  const std::string text = order_column(column);
  value = 0;
  // A front end that sends no amount sends none; one it sends that is no number would go to the
  // partner as 0.00 and credit or redeem the wrong value.
  if (text.empty() || TryStrToFloat(text, value)) return true;
  report_after_commit(sale_number_, step,
                      std::string(column) + " '" + text + "' não é um valor; não foi enviado");
  return false;
}

// The consumer-balance services keep the central balance of the consumer who paid with the
// balance ("9") or on the consumer's debit ("A"); only the first such payment names him.
void PostClosingIntegrations::central_consumer_statement() {
  if (!switch_on("IDEXTCONSCENTRAL")) return;
  ClientDataSet* payments = module_.datasets.cdsMovCaixa();
  if (payments == nullptr || !payments->Active()) return;
  if (!payments->Locate("IDTIPORECE", Variant("9"))) return;
  partner::AtuSaldoExtCons(Variant(order_column("CDFILIAL")),
                           payments->FieldByName("CDCLIENTE").Value(),
                           payments->FieldByName("CDCONSUMIDOR").Value());
}

void PostClosingIntegrations::central_consumer_debit() {
  if (!switch_on("IDDEBCONSCENTRAL")) return;
  ClientDataSet* payments = module_.datasets.cdsMovCaixa();
  if (payments == nullptr || !payments->Active()) return;
  if (!payments->Locate("IDTIPORECE", Variant("A"))) return;
  partner::AtuSaldoDebCons(Variant(order_column("CDFILIAL")),
                           payments->FieldByName("CDCLIENTE").Value(),
                           payments->FieldByName("CDCONSUMIDOR").Value(),
                           Variant(order_column("CDOPERADOR")), Variant(DateTime::today()));
}

// The statement rows go to the online statement service once, after the commit: before it only
// the service's reachability was checked.
void PostClosingIntegrations::statement_send() {
  if (!switch_on("IDEXTCONSONLINE")) return;
  if (statement_rows_ == nullptr || statement_rows_->IsEmpty()) return;
  Variant reply = output_;
  partner::ExtratoConsOnline(*statement_rows_, kZero, kZero, kZero, kZero, kZero,
                             Variant(store_parameter("CDURLWSEXTCONS")), Variant("VENDA"), reply);
  reply_into_output(reply, output_);
}

void PostClosingIntegrations::loyalty_4all() {
  if (!switch_on("IDUTILFID4ALL") || order_column("NRCPFFID4ALL").empty()) return;
  const bool answered = call_fresh(
      Entry::IntegracaoFid4All,
      {Variant("VENDA"), Variant(store_parameter("CDURLWSFID4ALL")), kEmpty,
       Variant(params_.branch()), Variant(params_.cash_register()), Variant(sale_number_)});
  // Refused by the partner: marked to be sent again later.
  if (answered && !reply_0().as_boolean()) {
    setEnvioFid4ALL(module_, params_.branch(), params_.cash_register(), sale_number_);
  }
}

void PostClosingIntegrations::loyalty_uds() {
  if (!switch_on("IDUTILFIDUDS")) return;
  ClientDataSet* balances = module_.datasets.cdsFamiliaSaldo();
  const bool family_balances = balances != nullptr && balances->Active() && !balances->IsEmpty();
  if (order_column("NRCPFFIDUDS").empty() && order_column("NRINSCRCONS").empty() &&
      !family_balances) {
    return;
  }
  const bool answered = call_fresh(
      Entry::IntegracaoFidUds,
      {Variant("VENDA"), Variant(store_parameter("CDURLWSFIDUDS")), kEmpty,
       Variant(params_.branch()), Variant(params_.cash_register()), Variant(sale_number_), kEmpty,
       kEmpty, kZero, kEmpty, kEmpty, kEmpty});
  if (answered && !reply_0().as_boolean()) {
    setEnvioFidUDS(module_, params_.branch(), params_.cash_register(), sale_number_);
  }
}

void PostClosingIntegrations::promotion_cart() {
  const std::string order_id = order_column("IDPEDINTEPROMO");
  if (!switch_on("IDUTILINTEPROMO") || order_id.empty()) return;
  call_fresh(Entry::IntegracaoPromo,
             {Variant("COMPLETA_CARRINHO"), Variant(store_parameter("CDURLINTEPROMO")), kEmpty,
              kEmpty, kZero, Variant::null(), Variant(order_id), Variant(params_.branch()),
              Variant(params_.cash_register()), Variant(sale_number_), kEmpty, kEmpty});
}

void PostClosingIntegrations::online_loyalty_balance() {
  oleRetornoFid = getCampanha(module_, params_.branch());
  const std::string campaign = oleRetornoFid[0].as_string();
  const std::string address = oleRetornoFid[1].as_string();
  if (module_.current_sale.CDCONSUMIDOR.empty() || campaign.empty() || address.empty()) return;

  std::string message;
  const std::string redeem = params_.text(30);
  const std::string redeemed_points = params_.text(45);
  if (redeem == "S" && !redeemed_points.empty()) {
    if (call_fresh(Entry::FidelidadeOnline,
                   {Variant("RESGATE_SALDO"), Variant(address), kEmpty, kEmpty,
                    Variant(params_.text(44)), Variant(redeemed_points), Variant(params_.branch()),
                    Variant(params_.cash_register()), Variant(sale_number_), kEmpty}) &&
        !reply_0().as_string().empty()) {
      message = reply_0().as_string() + "\r";
    }
  }
  if (call_fresh(Entry::FidelidadeOnline,
                 {Variant("CREDITO_SALDO"), Variant(address), kEmpty, kEmpty, kEmpty, kEmpty,
                  Variant(params_.branch()), Variant(params_.cash_register()),
                  Variant(sale_number_), kEmpty}) &&
      !reply_0().as_string().empty()) {
    message += reply_0().as_string();
  }
  if (!message.empty()) Mensagem(message, 0);
}

// Counter orders (identified by QR code) can be followed on the pager service. Printed coupons
// never go there: only an electronic coupon carries the number the customer is shown.
void PostClosingIntegrations::pager() {
  if (params_.fiscal_mode() != "N") return;
  if (!switch_on("IDUSAPGEDIG") || params_.origin() != "POS") return;
  oleRetornoFid = partner::fresh_reply();
  if (IntegraPagerDig(module_, params_.branch(), params_.cash_register(), sale_number_,
                      oleRetornoFid)) {
    setIntePagerDig(module_, params_.branch(), params_.cash_register(), sale_number_,
                    oleRetornoFid);
  } else {
    Mensagem(msgPadrao().Msg("FALHA_CONEXAO_PAGER"), 0);
  }
}

void PostClosingIntegrations::gift_voucher() {
  const std::string request_id = order_column("IDREQVALPRE");
  if (!switch_on("IDUTILINTVALPRE") || request_id.empty()) return;
  ClientDataSet* items = module_.datasets.cdsItensVenda();
  std::vector<Variant> request = {
      Variant("CONF-RESGATE"),           Variant("POST"),
      Variant(store_parameter("CDURLINTVALPRE")), Variant(store_parameter("NRSEGREQVALPRE")),
      Variant(params_.branch()),         Variant(params_.store()),
      Variant(params_.cash_register()),  Variant(request_id),
      Variant(order_column("NRCOMANDA")), items != nullptr ? items->Data() : Variant::null(),
      Variant::null(),                   kZero,
      kZero};
  if (call_fresh(Entry::ValePresente, request) && reply_0().as_boolean()) {
    request[1] = Variant("GET");
    call_fresh(Entry::ValePresente, request);
  }
}

// A banking-card stage is done when its POST and then its GET both answer true; a stage that is
// not done is tried once more.
void PostClosingIntegrations::core_banking_stage(const char* stage) {
  std::vector<Variant> request = {
      Variant(stage),
      Variant("POST"),
      Variant(store_parameter("CDURLCOREBANC")),
      Variant(store_parameter("NRTEMPOCOREBANC")),
      Variant(order_column("NRCPFCOREBANC")),
      Variant(order_column("IDREQCOREBANC")),
      Variant(params_.branch()),
      Variant(params_.store()),
      Variant(params_.cash_register()),
      Variant(sale_number_)};
  for (int attempt = 0; attempt < kCoreBankingAttempts; ++attempt) {
    request[1] = Variant("POST");
    if (!call_fresh(Entry::CoreBancario, request) || !reply_0().as_boolean()) continue;
    request[1] = Variant("GET");
    if (call_fresh(Entry::CoreBancario, request) && reply_0().as_boolean()) return;
  }
}

void PostClosingIntegrations::core_banking() {
  if (!switch_on("IDUTICOREBANC") || order_column("IDREQCOREBANC").empty()) return;
  // The confirmation is sent whatever the redemption answered.
  core_banking_stage("RESGATE");
  core_banking_stage("CONF-RESGATE");
}

void PostClosingIntegrations::loyalty_points() {
  const double points =
      AtualizaPontuacao(module_, params_.text(30), params_.text(44), params_.text(45));
  output_[0] = Variant(points);
}

void PostClosingIntegrations::olga_loyalty() {
  if (!switch_on("IDUTILINTOLGA")) return;
  const std::string benefit = order_column("IDBENEFOLGA");
  const Variant address(store_parameter("CDURLINTOLGA"));
  double total = 0;
  if (benefit == "D" && amount("VRTOTOLGA", "a fidelidade Olga", total)) {
    call_fresh(Entry::FidelidadeOlga,
               {Variant("CONFIRMA_CUPOM"), address, Variant(params_.branch()),
                Variant(params_.cash_register()), Variant(money_text(total)), kEmpty, kEmpty,
                Variant(order_column("IDCUPOMOLGA")), Variant(order_column("NRTELOLGA")),
                Variant(sale_number_)});
  }
  if (!benefit.empty()) {
    call_keeping_reply(Entry::FidelidadeOlga,
                       {Variant("ENVIA_PEDIDO"), address, Variant(params_.branch()),
                        Variant(params_.cash_register()), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
                        Variant(sale_number_)});
  }
}

void PostClosingIntegrations::fixe_crm() {
  // The store's name is read only for a programme that is on: a closing without it does not
  // wait for the database here.
  if (!switch_on("IDUTILFIXECRM")) return;
  db::Query& store = module_.statement("adqDadosLoja");
  store.set_param("P_CDFILIAL", params_.branch());
  store.set_param("P_CDLOJA", params_.store());
  module_.OpenADOQuery(store);
  const Variant store_name(store.eof() ? std::string() : store.as_string("NMLOJA"));
  const Variant address(store_parameter("CDURLFIXECRM"));
  const std::string cpf = order_column("NRCPFFIXECRM");
  auto request = [&](const char* name, double value) {
    return std::vector<Variant>{Variant(name),
                                address,
                                Variant(params_.branch()),
                                Variant(params_.cash_register()),
                                Variant(money_text(value)),
                                Variant(cpf),
                                store_name,
                                kEmpty,
                                Variant(params_.store()),
                                Variant(sale_number_)};
  };
  double stamps = 0;
  const bool stamps_read = amount("VRRESGFIXECRM", "o FixeCRM", stamps);
  // FixeCRM answers into the closing's output array, which already holds the points.
  auto send = [&](const char* name, double value) {
    Variant reply = output_;
    partner::CallGeneric(Entry::FixeCRM, request(name, value), reply);
    reply_into_output(reply, output_);
  };
  if (stamps_read && stamps > 0) send("RESGATAR_SELOS", stamps);
  if (!cpf.empty()) {
    send("ENVIAR_SELOS", CalcVrTotVenda(module_, order_column("CDFILIAL"),
                                        params_.cash_register(), sale_number_));
  }
}

void PostClosingIntegrations::nfce_send() {
  if (params_.fiscal_mode() != "N" || params_.text(46) != "N") return;
  NfceReplies& replies = module_.nfce_replies;
  replies = NfceReplies{};
  Variant text1(replies.reply1), text2(replies.reply2), text3(replies.reply3);
  const bool authorised = partner::NFCeOnline(text1, text2, text3, Variant(params_.branch()),
                                              Variant(params_.cash_register()),
                                              Variant(sale_number_));
  replies.reply1 = text1.as_string();
  replies.reply2 = text2.as_string();
  replies.reply3 = text3.as_string();
  if (!authorised) {
    const NfceConfig& nfce = module_.nfce;
    if (nfce.IDUTLINTFACELE != "S") {
      if (nfce.IDUTLNFSVENCONS != "S") {
        const std::string register_kind =
            getIDHABCAIXAVENDA(module_, params_.branch(), params_.cash_register());
        // Self-service registers and delivery orders have nobody at the counter to tell.
        if (params_.origin() != "DLV" && register_kind != "APC" && register_kind != "TAA" &&
            nfce.IDEXIBMSGREJNFCE == "S") {
          Mensagem("Venda NFCe será concluída em Modo Contingência Offline!", 3);
        }
      }
    } else if (nfce.IDINTBOLETCHILE != "3") {
      Mensagem("No se puede enviar la factura electrónica para la integración.", 3);
      replies.reply3 = "CONTIGENCIA_SP";
    }
  }
  output_[1] = Variant(replies.reply1);
  output_[2] = Variant(replies.reply2);
  output_[3] = Variant(replies.reply3);
}

// One cash-back request. An attempt whose request fails outright (an answer that cannot be read,
// a statement error) counts as a refused attempt, so the retries and the release of the reserve
// still happen; its cause is kept for the report of the step.
bool PostClosingIntegrations::cashback_attempt(const std::string& operation,
                                               const std::string& sale_number,
                                               std::string& cause) {
  bool accepted = false;
  try {
    accepted = GeraCashBackGCOM(module_, operation, params_.branch(), params_.cash_register(),
                                sale_number);
  } catch (const std::exception& e) {  // guarded: a failed attempt, tried again like a refusal
    cause = operation + ": " + e.what();
  }
  if (!accepted) Mensagem(msgPadrao().Msg("FALHA_GCOM"), 0);
  return accepted;
}

// The consumer's cash-back balance grows with the sale. When the platform cannot take the sale,
// the cash-back the sale used is released, or it would stay reserved for a sale the platform
// never saw.
void PostClosingIntegrations::cashback() {
  if (params_.fiscal_mode() != "N") return;
  LoadDadosGCOM(module_, params_.branch(), params_.store());
  ClientDataSet& settings = *module_.cdsDadosGCOM;
  settings.First();
  if (settings.Eof() || settings.FieldByName("IDUTLINTEGCOM").AsString() != "S") return;

  std::string cause;
  boUtilGCOM = false;
  for (int attempt = 0; attempt < kCashbackAttempts && !boUtilGCOM; ++attempt) {
    boUtilGCOM = cashback_attempt("generateBalance", sale_number_, cause);
  }
  if (boUtilGCOM) return;

  // The sale data is left on the row the last report stood on.
  db::Query& sale = module_.statement("adqVendaGCOM");
  const bool reserved = sale.active() && !sale.eof() && sale.as_float("VRDESCGCOM") > 0;
  bool released = false;
  if (reserved) {
    // The release names no sale: the reserve and the consumer come from the order itself.
    for (int attempt = 0; attempt < kCashbackAttempts && !released; ++attempt) {
      released = cashback_attempt("deleteReserve", "", cause);
    }
  }
  // The platform's own answers are in its log; the sale log and the host learn what became of
  // this sale.
  std::string outcome = "a plataforma não aceitou a venda em " +
                        std::to_string(kCashbackAttempts) + " tentativas";
  if (reserved) {
    outcome += released ? "; a reserva de cash-back foi liberada"
                        : "; a reserva de cash-back não pôde ser liberada";
  }
  if (!cause.empty()) outcome += " (" + cause + ")";
  report_after_commit(sale_number_, "o cash-back GCOM", outcome);
}

}  // namespace zel
