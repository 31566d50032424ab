// Sale totals, one cash movement per payment with its non-fiscal document, and the
// customer-account debit of each payment on account.
#include <string>

#include "core/error.h"
#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "sales/consumer_balance.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_lookups.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

std::string SaleRecorder::sale_operator() const {
  return item_row(tab_order_.back()).text("CDOPERADOR");
}

// The header's service charge: the tab's own, else the service-charge products sold, else the
// entrance fee, else a delivery tab's surcharge. Each source counts only while nothing before it
// gave a value.
double SaleRecorder::header_service_charge_total() const {
  double charge = work_.figures.service_charge;
  auto find_product = [this](const std::string& product) -> std::optional<Row> {
    if (product.empty()) return std::nullopt;
    for (size_t index : tab_order_) {
      const Row row = item_row(index);
      if (row.text("CDPRODUTO") == product) return row;
    }
    return std::nullopt;
  };
  if (charge == 0 && !work_.special.service_charge.empty()) {
    // Both products are looked for while the charge is still 0: the excess adds to the charge.
    if (auto item = find_product(work_.special.service_charge)) {
      charge = Trunc2(item->number("VRPRECCOMVEN"));
    }
    if (auto item = find_product(work_.special.service_excess)) {
      charge += Trunc2(item->number("VRPRECCOMVEN"));
    }
  }
  if (charge == 0 && !work_.special.delivery_fee.empty()) {
    if (auto item = find_product(work_.special.delivery_fee)) {
      charge = Trunc2(item->number("QTPRODCOMVEN") * item->number("VRPRECCOMVEN"));
    }
  }
  if (charge == 0 && request_.front_end == "DLV") {
    // Delivery leaves the items in the order they were taken: the last of them is the current one.
    const Row tab = item_row(items_.size() - 1);
    const std::string surcharge = tab.guarded_text("VRACRCOMANDA");
    if (!surcharge.empty() && surcharge != "0") charge = Trunc2(StrToFloat(surcharge));
  }
  return charge;
}

void SaleRecorder::write_totals_and_cash() {
  const double service_charge = header_service_charge_total();
  const double discount = work_.figures.sale_discount;
  if (service_charge > 0 || discount > 0) {
    log_line("Grava valor da taxa de serviço na venda");
    db::Query& update = statement("acmUpdVenda");
    ParameterLog p(update);
    p.set("VRTXSEVENDA", service_charge);
    p.set("VRDESCVENDA", discount);
    p.set("CDFILIAL", branch_);
    p.set("CDCAIXA", request_.CDCAIXA);
    p.set("NRSEQVENDA", work_.sale_number);
    execute(update);
    log_line("Execute do acmUpdVenda");
  }
  log_line("Calcula o valor total da venda");
  const double total = CalcVrTotVenda(module_, branch_, request_.CDCAIXA, work_.sale_number,
                                     /*update_pipelined=*/true);
  log_line("doVrTotVenda: " + FloatToStr(total));

  log_line(kLogSeparator);
  log_line("Início salva Venda - tabela movcaixa");
  std::string movement = work_.first_cash_movement;
  for (size_t i = 0; i < payments_.size(); ++i) {
    const Row payment(&payments_, i);
    write_cash_movement(payment, movement);
    if (payment.text("IDTIPORECE") == "A") write_account_debit(payment, movement);
    movement = next_sequence(movement, 10);
  }
}

std::pair<std::string, std::string> SaleRecorder::write_non_fiscal_document(
    const Row& payment, const std::string& coupon) {
  const std::string serial = request_.NRSERIEIMPVND;
  const std::string number = numbering_->PrxDocNFiscEcf(serial);
  db::Query& insert = statement("acmInsDocNFisECF");
  log_line("Passagem de parâmetros para o acmInsDocNFisECF");
  ParameterLog p(insert);
  p.set("NRSERIEEFCDOCNF", serial);
  p.set("NRSEQECFDOCNF", number);
  p.set("NRCOODOCNFIS", next_sequence(coupon, 6));
  p.set("NRGNFDOCNFIS", request_.fiscal_document_counter);
  p.set("NRGRGDOCNFIS", "");
  p.set("NRCDCDOCNFIS", "");
  p.set("IDTPDENOMDOCNF", "CN");
  p.set("DTHRFINEMISEFC", DateTime::now());
  p.set("DTMOVIDOCNFIS", payment["DTMOVIMCAIXA"].as_date_time().date());
  execute(insert);
  log_line("Execute do acmInsDocNFisECF");
  return {serial, number};
}

void SaleRecorder::write_cash_movement(const Row& payment, const std::string& movement) {
  std::pair<std::string, std::string> document;
  if (payment.text("IDTIPORECE") == "7" && payment.text("IDTIPOMOVIVE") == "S" &&
      request_.emission_mode == "E") {
    // Counted from the header's coupon number ("ERRO" from the terminal is never one to count
    // on).
    if (!EmptyString(work_.coupon_number)) {
      document = write_non_fiscal_document(payment, work_.coupon_number);
    }
  }

  db::Query& insert = statement("acmCriaMovCaixa");
  log_line("Passagem de parâmetros para o acmCriaMovCaixa");
  ParameterLog p(insert);
  p.set("CDFILIAL", branch_);
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("DTABERCAIX", request_.DTABERTUR);
  p.set("NRSEQUMOVI", movement);
  p.set("NRSEQUMOVIMSDE", movement);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("DTMOVIMCAIXA", request_.DTENTRVENDA.date());

  p.set("IDTIPOMOVIVE", payment.text("IDTIPOMOVIVE"));
  p.set("DSMOVIVEND", payment.text("DSMOVIVEND"));
  p.set("VRMOVIVEND", payment.number("VRMOVIVEND"));
  p.set("CDTIPORECE", payment.text("CDTIPORECE"));
  p.set("DTHRINCMOV", payment["DTHRINCMOV"].as_date_time());
  for (const char* column :
       {"CDAGECHEQVEN", "CDBANCHEQVEN", "CDCNTCHEQVEN", "NRCHEQUEVEND", "NRCARTBANCO",
        "CDNSUHOSTTEF", "CDNSUTEF", "NRCONTROLTEF", "NMBANDTEF", "DSCARTDIGITAL"}) {
    p.set(column, payment.text(column));
  }
  p.set("VRMOVIVEOUT", payment.number("VRMOVIVEOUT"));
  p.set("VRCOTINDOUT", payment.number("VRCOTINDOUT"));

  const std::string customer = payment.text("CDCLIENTE");
  p.set("CDCLIENTE", customer.empty() ? work_.sale_parameter("CDCLIENTE") : customer);
  p.set("IDFECHAREDZ", request_.IDFECHAREDZ);
  p.set("DTDEPCHEQVEN", blank_date_or_null(payment["DTDEPCHEQVEN"]));
  const double instalments = payment.number("QTPARCRECEB");
  p.set("QTPARCRECEB", instalments > 0 ? instalments : 1.0);
  p.set("NRSERCAIXADOCNF", document.first);
  p.set("NRSEQCAIXADOCNF", document.second);

  // Columns that older front ends do not send.
  for (const char* column : {"CDINSTCAR", "NRAUTORIZATEF", "IDFILAPAGMFE", "CDAUTORIZMFE",
                             "CDBINCARTMFE", "NMINSTFINMFE", "CDPAGAMENMFE", "CDCONSRESGSALDO"}) {
    p.set(column, payment.guarded_text(column));
  }
  // The balance redemption travels as a group: without any of its columns none of it is written.
  if (payment.has("CDCNPJRESGSALDO") && payment.has("CDINTRESGSALDO") &&
      payment.has("IDTIPORESGATE") && payment.has("VRSALDORESTCP")) {
    p.set("CDCNPJRESGSALDO", payment["CDCNPJRESGSALDO"]);
    p.set("CDINTRESGSALDO", payment["CDINTRESGSALDO"]);
    const std::string kind = payment.text("IDTIPORESGATE");
    p.set("IDTIPORESGATE", EmptyString(kind) ? std::string("N") : kind);
    p.set("VRSALDORESTCP", payment["VRSALDORESTCP"]);
  } else {
    p.set("CDCNPJRESGSALDO", Variant::null());
    p.set("CDINTRESGSALDO", Variant::null());
    p.set("IDTIPORESGATE", "N");
    p.set("VRSALDORESTCP", Variant::null());
  }
  p.set("CDRESGSALDO", payment.guarded("CDRESGSALDO"));
  const bool instant_transfer = payment.text("IDTIPORECE") == "I";
  p.set("IDTRANSAME", instant_transfer ? payment.guarded("IDTRANSAME") : Variant::null());
  p.set("IDTRANSAMECAPT", instant_transfer ? payment.guarded("IDTRANSAMECAPT") : Variant::null());
  execute_pipelined(insert);
  log_line("Execute do acmCriaMovCaixa");
}

void SaleRecorder::write_account_movement(const Row& payment, const std::string& consumer,
                                          double amount, double balance_effect) {
  db::Query& insert = statement("acmCriaMoviClie");
  log_line("Passagem de parâmetros para o acmCriaMoviClie");
  ParameterLog p(insert);
  const std::string customer = payment.text("CDCLIENTE");
  p.set("P_NRSEQMOVCLI", numbering_->PrxMovClie(customer, 1, ""));
  p.set("P_CDCLIENTE", customer);
  p.set("P_CDCONSUMIDOR", consumer);
  p.set("P_VRMOVCLI", amount);
  p.set("P_VRSALDOCONS", balance_effect);
  p.set("P_VRMOVPESCONS", 0.0);
  p.set("P_VRSALDPECONS", 0.0);
  p.set("P_DTMOVCLI", DateTime::now());
  p.set("P_IDTIPMOCVLI", "D");
  p.set("P_CDFILIAL", branch_);
  p.set("P_CDCAIXA", request_.CDCAIXA);
  p.set("P_NRSEQVENDA", work_.sale_number);
  p.set("P_DTABERCAIX", request_.DTABERTUR);
  p.set("P_NRSEQUMOVI", account_movement_);
  p.set("P_CDTIPORECE", payment.text("CDTIPORECE"));
  p.set("P_CDOPERADOR", sale_operator());
  p.set("P_DTMOVIMCLIE", request_.DTENTRVENDA);
  execute(insert);
  log_line("Execute do acmCriaMoviClie");
}

// The items' complements are settled apart (the complement rows after the payments), so the
// debit is the payment less the complement total, cut to the cent: the difference of two cent
// amounts is a cent amount, but not in binary (50.30 - 20.30 is 29.999999999999996).
void SaleRecorder::write_account_debit(const Row& payment, const std::string& movement) {
  log_line("Início salva venda - tabela MoviClie");
  account_movement_ = movement;
  const double debit = Trunc2(payment.number("VRMOVIVEND") - work_.figures.complement_total);
  write_account_movement(payment, payment.text("CDCONSUMIDOR"), debit, -debit);
  update_consumer_balance(module_, branch_, payment.text("CDCLIENTE"), payment.text("CDCONSUMIDOR"),
                          DateTime::today(), sale_operator());
}

}  // namespace zel::sales
