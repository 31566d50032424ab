// Customer-account complement rows and consumer statement entries after the payments: ready-made
// entries, family balances consumed and the loyalty debit, each followed by the statement's
// balance evolution.
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "core/rounding.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "sales/consumer_balance.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::write_consumer_movements() {
  write_complement_rows();
  write_ready_entries();
  write_family_balances();
  write_loyalty_debit();
}

// The items' complements were left out of each account debit; they are credited back on the
// account as one row per account payment, under the last account payment's cash movement.
void SaleRecorder::write_complement_rows() {
  const double complement = work_.figures.complement_total;
  if (complement <= 0) return;
  for (size_t i = 0; i < payments_.size(); ++i) {
    const Row payment(&payments_, i);
    if (payment.text("IDTIPORECE") != "A") continue;
    write_account_movement(payment, "", complement, complement);
  }
}

void SaleRecorder::write_statement_entry(const std::map<std::string, Variant>& values) {
  db::Query& insert = statement("acmInsEXTRATOCONS");
  log_line("Passagem de parâmetros para o acmInsEXTRATOCONS");
  ParameterLog p(insert);
  for (const auto& [name, value] : values) p.set(name, value);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("NRDEPOSICONS", Variant::null());
  execute(insert);
  log_line("Executou o acmInsEXTRATOCONS");
}

// The number that keeps an entry apart from the entries of the same consumer and family written
// within the same second.
Variant SaleRecorder::next_entry_number(const std::string& customer, const std::string& consumer,
                                        const std::string& family) {
  db::Query& sequence = statement("qrySeqMovExtr");
  sequence.set_param("P_CDCLIENTE", customer);
  sequence.set_param("P_CDCONSUMIDOR", consumer);
  sequence.set_param("P_CDFAMILISALD", family);
  open(sequence);
  return sequence.field("NRSEQMOVEXT");
}

void SaleRecorder::evolve_from_first_entry(const std::string& customer,
                                           const std::string& consumer) {
  db::Query& first = statement("adqMinDtMovExtCons");
  first.set_param("P_CDCLIENTE", customer);
  first.set_param("P_CDCONSUMIDOR", consumer);
  open(first);
  const DateTime start = first.eof() ? DateTime() : first.as_date_time("DTMOVEXTCONS");
  EvoluiSaldo(module_, customer, consumer, branch_, start);
}

void SaleRecorder::write_ready_entries() {
  log_line("Testa cdsFamiliaEmp.IsEmpty");
  if (ready_entries_.empty()) return;
  for (size_t i = 0; i < ready_entries_.size(); ++i) {
    const Row entry(&ready_entries_, i);
    write_statement_entry({
        {"CDCLIENTE", entry["CDCLIENTE"]},
        {"CDCONSUMIDOR", entry["CDCONSUMIDOR"]},
        {"CDFAMILISALD", entry["CDFAMILISALD"]},
        {"NRSEQMOVEXT", entry["NRSEQMOVEXT"]},
        {"CDTIPORECE", entry["CDTIPORECE"]},
        {"IDTPMOVEXT", entry["IDTPMOVEXT"]},
        {"DSOPEEXTCONS", entry["DSOPEEXTCONS"]},
        {"VRMOVEXTCONS", Trunc2(entry.number("VRMOVEXTCONS"))},
        {"VRSALDCONEXT", Trunc2(entry.number("VRSALDCONEXT"))},
        {"CDFILIAL", entry["CDFILIAL"]},
        {"CDCAIXA", entry["CDCAIXA"]},
        {"DTABERCAIX", blank_date_or_null(entry["DTABERCAIX"])},
    });
    // The entry's time, to the second, is part of its key: the next entry of the same consumer
    // and family must not share it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  if (work_.sale_parameter("IDEXTCONSONLINE") == "S") return;
  const Row last(&ready_entries_, ready_entries_.size() - 1);
  evolve_from_first_entry(last.text("CDCLIENTE"), last.text("CDCONSUMIDOR"));
  log_line("Executou a EvoluiSaldo - cdsFamiliaEmp");
}

void SaleRecorder::write_family_balances() {
  log_line("Testa cdsFamiliaSaldo.IsEmpty");
  if (family_balances_.empty()) return;
  // The balance is consumed by the payment of kind "9"; without one, by the last payment.
  Row payment(&payments_, payments_.empty() ? Row::kNone : payments_.size() - 1);
  for (size_t i = 0; i < payments_.size(); ++i) {
    if (Row(&payments_, i).text("IDTIPORECE") == "9") {
      payment = Row(&payments_, i);
      break;
    }
  }
  const std::string customer = payment.text("CDCLIENTE");
  const std::string consumer = payment.text("CDCONSUMIDOR");
  const std::string operation = "ZEL - Venda Caixa " + request_.CDCAIXA;
  for (size_t i = 0; i < family_balances_.size(); ++i) {
    const Row family(&family_balances_, i);
    const double consumed = Trunc2(family.number("VRSALDCONFAM"));
    write_statement_entry({
        {"CDCLIENTE", customer},
        {"CDCONSUMIDOR", consumer},
        {"CDTIPORECE", payment["CDTIPORECE"]},
        {"CDFAMILISALD", family["CDFAMILISALD"]},
        {"NRSEQMOVEXT", next_entry_number(customer, consumer, family.text("CDFAMILISALD"))},
        {"IDTPMOVEXT", "V"},
        {"DSOPEEXTCONS", operation},
        {"VRMOVEXTCONS", consumed},
        {"VRSALDCONEXT", -consumed},
        {"CDFILIAL", branch_},
        {"CDCAIXA", request_.CDCAIXA},
        {"DTABERCAIX", request_.DTABERTUR},
    });
  }
  if (work_.sale_parameter("IDEXTCONSONLINE") == "S") return;
  evolve_from_first_entry(customer, consumer);
  log_line("Executou a EvoluiSaldo - cdsFamiliaSaldo");
}

// A partner loyalty programme debits its own discount; the local statement does it only when the
// branch uses none of them.
void SaleRecorder::write_loyalty_debit() {
  log_line("Testa cdsExtConsFid.IsEmpty");
  if (loyalty_debit_.empty()) return;
  if (work_.sale_parameter("IDUTILFID4ALL") != "N" || work_.sale_parameter("IDUTILFIDUDS") != "N" ||
      work_.sale_parameter("IDUTICOREBANC") != "N") {
    return;
  }
  // The set's current row: its first, as the closing hands it over.
  const Row debit(&loyalty_debit_, 0);
  const double amount = Trunc2(debit.number("VRDESCFID"));
  const std::string customer = debit.text("CDCLIENTE");
  const std::string consumer = debit.text("CDCONSUMIDOR");
  write_statement_entry({
      {"CDCLIENTE", customer},
      {"CDCONSUMIDOR", consumer},
      {"CDFAMILISALD", "010"},
      // "001", unless a balance of the same family was consumed within the same second.
      {"NRSEQMOVEXT", next_entry_number(customer, consumer, "010")},
      {"CDTIPORECE", "001"},
      {"IDTPMOVEXT", "E"},
      {"DSOPEEXTCONS", "ZEL - Débito Fidelidade Caixa " + request_.CDCAIXA},
      {"VRMOVEXTCONS", amount},
      {"VRSALDCONEXT", -amount},
      {"CDFILIAL", branch_},
      {"CDCAIXA", request_.CDCAIXA},
      {"DTABERCAIX", request_.DTABERTUR},
  });
  if (work_.sale_parameter("IDEXTCONSONLINE") == "S") return;
  evolve_from_first_entry(customer, consumer);
}

}  // namespace zel::sales
