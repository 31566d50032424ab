// Promotions, gift vouchers and the electronic-invoice data of the sale header.
#include <exception>

#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "integrations/partner_calls.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_recorder.h"
#include "sales/voucher_cards.h"

namespace zel::sales {
namespace {

const char* const kNfseObservation = "Integração com a Nota Fiscal de Serviço Eletronica (NFS-e)";
// A service invoice has no access key of its own; the column still carries one of full width.
const char* const kNoAccessKey = "00000000000000000000000000000000000000000000";

// A promotion's money columns may come blank from the front end: blank is no value.
Variant money_or_null(const Variant& value) {
  if (value.is_empty()) return Variant::null();
  if (!value.is_numeric() && EmptyString(value.as_string())) return Variant::null();
  return Variant(value.as_float());
}

void begin_block(const std::string& table, const std::string& command) {
  log_line(kLogSeparator);
  log_line("Início salva Venda - tabela " + table);
  log_line("Passagem de parâmetros para o " + command);
}

}  // namespace

Row SaleRecorder::first_item_row() const {
  // Delivery orders leave the set in row order; the others keep it indexed by tab.
  if (items_.empty()) return Row(&items_, Row::kNone);
  return item_row(request_.front_end == "DLV" ? 0 : tab_order_.front());
}

std::string SaleRecorder::invoice_series() const {
  return EmptyString(request_.nfce_series) ? request_.CDCAIXA : request_.nfce_series;
}

void SaleRecorder::write_promotions_and_invoice() {
  write_promotions();
  write_gift_vouchers();
  const bool service_invoice = work_.sale_parameter("IDUTLNFSVENCONS") == "S";
  if (request_.emission_mode == "N" && request_.IDVENDAGERENCIAL == "N" &&
      work_.sale_parameter("IDUTLINTFACELE") == "N" && !service_invoice) {
    write_nfce_data();
  } else if (service_invoice) {
    write_nfse_data();
  }
}

void SaleRecorder::write_promotions() {
  for (size_t i = 0; i < promotions_.size(); ++i) {
    const Row promotion(&promotions_, i);
    if (promotion.text("IDUTPROMOCOM") != "S") continue;
    work_.promotion_sequence = next_sequence(work_.promotion_sequence, 3);
    begin_block("PromoVenda", "acmInsPromoVenda");
    db::Query& insert = statement("acmInsPromoVenda");
    ParameterLog p(insert);
    p.set("CDFILIAL", branch_);
    p.set("CDCAIXA", request_.CDCAIXA);
    p.set("NRSEQVENDA", work_.sale_number);
    p.set("NRSEQPROMOVEN", work_.promotion_sequence);
    p.set("IDPROMOVEN", promotion["IDPROMOCOM"]);
    p.set("NMPROMOVEN", promotion["NMPROMOCOM"]);
    p.set("DSPROMOVEN", promotion["DSPROMOCOM"]);
    p.set("IDTPPROMOVEN", promotion["IDTPPROMOCOM"]);
    p.set("IDTPDESCPROMO", promotion["IDTPDESCPROMO"]);
    p.set("VRDESCPROMO", money_or_null(promotion["VRDESCPROMO"]));
    p.set("VRVENDAPROMO", money_or_null(promotion["VRVENDAPROMO"]));
    execute(insert);
    log_line("Execute do acmInsPromoVenda");
  }
}

void SaleRecorder::write_gift_vouchers() {
  // Guarded step: a voucher card that cannot be recorded (or an order that does not send the
  // column) never stops the sale; the card is checked again by the voucher partner after the
  // commit.
  std::string cards;
  try {
    cards = first_item_row().text("NRCARVALPRE");
  } catch (const std::exception& e) {  // guarded step: an order without the column has no cards
    log_line(std::string("ValePresente: ") + e.what());
    return;
  }
  if (EmptyString(cards)) return;
  // Sale rows still on their way are read first: a failure of theirs is the sale's, never a
  // voucher's to swallow.
  settle_pipelined();
  try {
    for (const std::string& card : split_voucher_cards(cards)) {
      work_.voucher_sequence = next_sequence(work_.voucher_sequence, 3);
      begin_block("ValePresente", "acmInsValePresente");
      db::Query& insert = statement("acmInsValePresente");
      ParameterLog p(insert);
      p.set("CDFILIAL", branch_);
      p.set("CDCAIXA", request_.CDCAIXA);
      p.set("NRSEQVENDA", work_.sale_number);
      p.set("NRSEQVALPRE", work_.voucher_sequence);
      p.set("CDCARTVALPRE", card);
      execute(insert);
      log_line("Execute do acmInsValePresente");
    }
  } catch (const std::exception& e) {  // guarded step: vouchers are optional to the sale
    log_line(std::string("ValePresente: ") + e.what());
  }
}

void SaleRecorder::write_nfce_data() {
  NfceResult& kept = module_.nfce_result;
  kept = NfceResult{};
  kept.NRNOTAFISCALCE = request_.NRVENDAEXT;

  // The terminal sends "yyyy-mm-dd hh:nn:ss"; the platform reads "dd/mm/yyyy hh:nn:ss".
  const std::string& text = request_.nfce_emission_time;
  const DateTime emission = StrToDateTime(Copy(text, 9, 2) + "/" + Copy(text, 6, 2) + "/" +
                                          Copy(text, 1, 4) + " " + Copy(text, 12, 8));
  const std::string series = invoice_series();
  const NfceConfig& config = module_.nfce;
  kept.NRACESSONFCE = partner::gerarChaveAcessoNFCe(config.CDESTADOIBGE, config.NRINSJURFILI,
                                                    series, kept.NRNOTAFISCALCE, "1", 0, emission);
  // The key's layout puts the invoice's numeric code at characters 36 to 43.
  kept.numeric_code = Copy(kept.NRACESSONFCE, 36, 8);

  begin_block("Venda", "acmUpdVendaNFCe");
  db::Query& update = statement("acmUpdVendaNFCe");
  ParameterLog p(update);
  p.set("CDFILIAL", branch_);
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("DTEMISSAONFCE", emission);
  p.set("NRNOTAFISCALCE", kept.NRNOTAFISCALCE);
  p.set("NRLANCTONFCE", FormatDateTime("dd", DateTime::now()) + kept.numeric_code);
  p.set("NRACESSONFCE", kept.NRACESSONFCE);
  p.set("IDTPAMBNFCE", request_.nfce_environment);
  p.set("NRINSJURIEST", config.NRINSJURFILI);
  p.set("CDSERIENFCE", series);
  p.set("IDSTATUSNFCE", "P");
  execute(update);
  log_line("Execute do acmUpdVendaNFCe");

  // The number is used now: a request to void it, made while it seemed lost, no longer holds.
  db::Query& voiding = statement("acmDelInutilizaNFCe");
  ParameterLog v(voiding);
  v.set("CDFILIAL", branch_);
  v.set("CDCAIXA", request_.CDCAIXA);
  v.set("NRNOTAFISCALCE", kept.NRNOTAFISCALCE);
  v.set("IDTPAMBNFCE", request_.nfce_environment);
  execute(voiding);
  log_line("Execute do acmDelInutilizaNFCe");
}

void SaleRecorder::write_nfse_data() {
  begin_block("Venda", "acmUpdVendaNFSe");
  db::Query& update = statement("acmUpdVendaNFSe");
  ParameterLog p(update);
  p.set("CDFILIAL", branch_);
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("IDSTATUSNFCE", "A");
  p.set("DTEMISSAONFCE", DateTime::now());
  p.set("DSOBSSTATUSNFCE", kNfseObservation);
  p.set("NRNOTAFISCALCE", request_.NRVENDAEXT);
  p.set("NRACESSONFCE", kNoAccessKey);
  p.set("IDTPAMBNFCE", request_.nfce_environment);
  p.set("NRINSJURIEST", module_.nfce.NRINSJURFILI);
  p.set("CDSERIENFCE", invoice_series());
  execute(update);
  log_line("Execute do acmUpdVendaNFSe");
}

}  // namespace zel::sales
