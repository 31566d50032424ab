#include "closing/closing_driver.h"

#include <filesystem>
#include <system_error>

#include "closing/post_closing.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/trace_flush.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "sales/sale_lookups.h"

namespace zel {
namespace {

// Front ends and the driver recognise a recorded sale by the length of its number.
constexpr size_t kSaleNumberLength = 10;
// Sale recording is tried at most five times; a try that answers a message is rolled back and the
// next one starts on a fresh connection, and the closing gives up when a message comes on the
// fourth try counted.
constexpr int kMaxFailedAttempts = 4;
constexpr int kMaxAttempts = 5;

const char* const kEndOfSale = "****FIM DA VENDA*****";
const char* const kNoSaleRecorded =
    "Venda não gravada: a gravação não devolveu o número da venda.";

}  // namespace

ClosingDriver::ClosingDriver(TrdmFuncoesGeral& module, ClosingSteps& steps)
    : module_(module), steps_(steps) {}

void ClosingDriver::store_datasets(const std::vector<std::shared_ptr<ClientDataSet>>& datasets) {
  for (int slot = 0; slot < ClosingDataSets::kCount; ++slot) {
    std::shared_ptr<ClientDataSet> set =
        slot < static_cast<int>(datasets.size()) ? datasets[static_cast<size_t>(slot)] : nullptr;
    // Slots 0 to 6 are always taken; a closing without them cannot be recorded.
    if (slot <= 6 && !set) {
      throw Error(std::string("closing input data set ") + ClosingDataSets::kNames[slot] +
                  " (slot " + std::to_string(slot) + ") is missing");
    }
    module_.datasets.slots[static_cast<size_t>(slot)] = std::move(set);
  }
}

void ClosingDriver::load_nfce_configuration() {
  db::Query& q = module_.statement("adqDadosNfce");
  q.set_param("P_CDFILIAL", params_.branch());
  module_.OpenADOQuery(q);
  if (q.eof()) return;
  NfceConfig& c = module_.nfce;
  c.NRINSJURFILI = q.as_string("NRINSJURFILI");
  c.CDURLWSNFC = q.as_string("CDURLWSNFC");
  c.CDCODSCONSHOMO = q.as_string("CDCODSCONSHOMO");
  c.CDCODSCONSPROD = q.as_string("CDCODSCONSPROD");
  c.CDESTADOIBGE = q.as_string("CDESTADOIBGE");
  c.HRDIFUTCFUSO = q.as_string("HRDIFUTCFUSO");
  c.IDPERVENDCONTSP = q.as_string("IDPERVENDCONTSP");
  c.IDUTLINTFACELE = q.as_string("IDUTLINTFACELE");
  c.IDEXIBMSGREJNFCE = q.as_string("IDEXIBMSGREJNFCE");
  c.IDUTLNFSVENCONS = q.as_string("IDUTLNFSVENCONS");
  c.IDADESAOREFTRIB = q.as_string("IDADESAOREFTRIB");
  c.IDINTBOLETCHILE = q.as_string("IDINTBOLETCHILE");
}

void ClosingDriver::prepare_log_folders() {
  const std::string folder = sale_log_folder_for(DateTime::now());
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) throw IoError("Cannot create folder " + folder + ": " + ec.message());
  set_sale_log_folder(folder);
  const std::string log_folder = DsDirCad + "dados/Log";
  std::filesystem::create_directory(log_folder, ec);
  if (ec) throw IoError("Cannot create folder " + log_folder + ": " + ec.message());
}

bool ClosingDriver::already_recorded() {
  return !params_.order_number().empty() && params_.origin() == "DLV" &&
         VerificaVenda(module_, params_.branch(), params_.store(), params_.order_number());
}

std::string ClosingDriver::record_with_retry(std::string& message) {
  // Every try counts, an empty reply too; a message rolls its try back and closes the
  // connection, and the message that brings the count to kMaxFailedAttempts ends the closing.
  int attempts = 0;
  while (attempts < kMaxAttempts) {
    const std::string reply = steps_.record_sale(module_, params_.for_sale_recording()).as_string();
    if (reply.empty()) {
      ++attempts;
      continue;
    }
    if (reply.size() == kSaleNumberLength) return reply;
    message = reply;
    module_.RollbackTrans();
    module_.MtsDataModuleDeactivate();
    if (++attempts == kMaxFailedAttempts) return "";
  }
  // The tries ran out without a sale number. Whatever they left in the transaction is undone, so
  // the table is not freed for a sale that was not recorded.
  module_.RollbackTrans();
  if (message.empty()) message = kNoSaleRecorded;
  return "";
}

bool ClosingDriver::recorded_on_another_register() {
  db::Query& q = module_.statement("adqPedCaixaDif");
  q.set_param("P_CDFILIAL", params_.branch());
  q.set_param("P_CDLOJA", params_.store());
  q.set_param("P_NRVENDAREST", params_.order_number());
  q.set_param("P_DTENTRVENDA", Variant(params_.entry_date()));
  q.set_param("P_CDCAIXA", params_.cash_register());
  module_.OpenADOQuery(q);
  return !q.eof();
}

bool ClosingDriver::clearing_runs() const {
  const std::string mode = params_.fiscal_mode();
  const std::string origin = params_.origin();
  // Where the fiscal document itself frees the table (SAT, and NFC-e in São Paulo), only counter
  // orders are cleared here.
  if (mode == "S" || (mode == "N" && module_.nfce.CDESTADOIBGE == "35")) return origin == "POS";
  return origin != "CMD";
}

void ClosingDriver::export_statement(const std::string& sale_number, Variant& output) {
  statement_rows_.reset();
  db::Query& paravend = module_.statement("adqParaVend");
  if (!paravend.active() || paravend.eof()) return;
  if (paravend.as_string("IDEXTCONSONLINE") != "S") return;
  const std::string address = paravend.as_string("CDURLWSEXTCONS");
  db::Query& q = module_.statement("adqExtratoCons");
  q.set_param("P_CDFILIAL", params_.branch());
  q.set_param("P_CDCAIXA", params_.cash_register());
  q.set_param("P_NRSEQVENDA", sale_number);
  module_.OpenADOQuery(q);
  statement_rows_ = ClientDataSet::from_rows(q.rows().columns, q.rows().rows);
  // Before the commit the service is only asked whether it answers, with an empty statement: the
  // rows go after the commit, so the service never holds movements of a sale rolled back here.
  std::shared_ptr<ClientDataSet> cdsVazio = ClientDataSet::from_rows(q.rows().columns, {});
  q.close();
  if (statement_rows_->IsEmpty()) return;
  if (!steps_.send_statement(module_, *cdsVazio, address, output)) {
    throw Error(msgPadrao().Msg("FALHA_CONEXAO_SRV_VENDA"));
  }
}

void ClosingDriver::mark_card_payments() {
  const std::string path = DsDirCad + "ultTef.cds";
  if (!std::filesystem::exists(path)) return;
  ClientDataSet cdsUltTef;
  cdsUltTef.LoadFromFile(path);
  cdsUltTef.First();
  while (!cdsUltTef.Eof()) {
    cdsUltTef.Edit();
    cdsUltTef.FieldByName("IdSituVenda").set(Variant("O"));
    cdsUltTef.Post();
    cdsUltTef.Next();
  }
  cdsUltTef.SaveToFile(path);
}

Variant ClosingDriver::run(const std::vector<std::shared_ptr<ClientDataSet>>& datasets,
                           const Variant& params, Variant& output) {
  LogBuffering trace;
  try {
    store_datasets(datasets);
    params_ = ClosingParams::convert(params, DateTime::now());
    // Each closing starts from no NFC-e configuration: one loaded by an earlier closing may be
    // another branch's, and its registration number would go onto this sale's invoice data.
    module_.nfce = NfceConfig{};
    if (params_.fiscal_mode() == "N") load_nfce_configuration();
    prepare_log_folders();
    // Every answer goes through the guard below, so every message the host hears is also in the
    // sale log.
    if (already_recorded()) throw Error(msgPadrao().Msg("Ven_Con"));

    std::string message;
    const std::string sale_number = record_with_retry(message);
    if (sale_number.empty()) throw Error(message);
    if (key_ != nullptr) {
      const CurrentSale& sale = module_.current_sale;
      ClosingKeys(module_).record(*key_, sale.CDFILIAL.empty() ? params_.branch() : sale.CDFILIAL,
                                  sale.CDCAIXA.empty() ? params_.cash_register() : sale.CDCAIXA,
                                  sale_number);
    }

    if (!params_.order_number().empty() && params_.origin() == "DLV" &&
        recorded_on_another_register()) {
      throw Error(msgPadrao().Msg("Ven_Con"));
    }
    if (clearing_runs()) {
      const std::string reply =
          steps_
              .clear_table(module_, {Variant(params_.kind_of_order()), Variant(params_.order_number()),
                                     Variant(params_.tab_number()), Variant(params_.table_number()),
                                     Variant(params_.origin()), Variant(params_.branch()),
                                     Variant(params_.store()), Variant(""),
                                     Variant(params_.cash_register()), Variant(sale_number),
                                     Variant(""), Variant(params_.clear_seat())})
              .as_string();
      if (!reply.empty()) throw Error(reply);
    }
    export_statement(sale_number, output);
    steps_.adjust_taxes(module_, params_.branch(), params_.cash_register(), params_.store(),
                        sale_number, params_.fiscal_mode());
    module_.CommitTrans();
    finish_after_commit(sale_number, output);
    return Variant(sale_number);
  } catch (const std::exception& e) {
    // The closing's one guard: whatever failed before the commit is undone, and the message that
    // becomes the result is also in the sale log.
    module_.RollbackTrans();
    const std::string message = e.what();
    try {
      LogGeraVenda(message);
      flush_trace();
    } catch (const std::exception&) {  // guarded: the log may be what failed; the caller still hears
    }
    return Variant(message);
  }
}

void ClosingDriver::finish_after_commit(const std::string& sale_number, Variant& output) {
  // The sale is committed and its table freed: from here on the result is the sale number
  // whatever fails, or the front end would believe the sale failed and close the order again.
  try {
    mark_card_payments();
  } catch (const std::exception& e) {  // guarded: reported, the sale stands
    report_after_commit(sale_number, "a marcação do arquivo de pagamentos com cartão", e.what());
  }
  try {
    steps_.after_commit(module_, params_, sale_number, statement_rows_.get(), output);
  } catch (const std::exception& e) {  // guarded: reported, the sale stands
    report_after_commit(sale_number, "a integração após a venda", e.what());
  }
  try {
    LogGeraVenda(kEndOfSale);
    LogGeraVenda(" ");
    flush_trace();
  } catch (const std::exception& e) {  // guarded: reported, the sale stands
    report_after_commit(sale_number, "o registro do fim da venda", e.what());
  }
}

Variant setConcluiFechamento(TrdmFuncoesGeral& module,
                             const std::vector<std::shared_ptr<ClientDataSet>>& datasets,
                             const Variant& params, Variant& output, const ClosingKey* key) {
  ClosingDriver driver(module, system_closing_steps());
  driver.set_closing_key(key);
  return driver.run(datasets, params, output);
}

}  // namespace zel
