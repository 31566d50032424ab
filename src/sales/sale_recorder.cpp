// Sale request and set-up: the order of the whole recording, its numbering and its failures.
#include "sales/sale_recorder.h"

#include <algorithm>
#include <exception>

#include "core/error.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"
#include "sales/header_rules.h"
#include "sales/parameter_log.h"

namespace zel::sales {

SaleRecorder::SaleRecorder(TrdmFuncoesGeral& module, SaleRequest request, Variant& result)
    : module_(module), request_(std::move(request)), result_(result) {}

SaleRecorder::~SaleRecorder() = default;

db::Query& SaleRecorder::statement(const std::string& name) {
  return module_.statement(name);
}

void SaleRecorder::open(db::Query& query) {
  module_.OpenADOQuery(query);
}

void SaleRecorder::open_reference(db::Query& query) {
  query.close();
  query.open_cached(module_.adcFuncoesGerais(), reference_rows_);
}

void SaleRecorder::execute(db::Query& query) {
  query.execute(module_.adcFuncoesGerais());
}

void SaleRecorder::execute_pipelined(db::Query& query) {
  query.execute_pipelined(module_.adcFuncoesGerais(), db::Connection::Failure::FailsTransaction);
}

void SaleRecorder::settle_pipelined() {
  module_.adcFuncoesGerais().settle();
}

void SaleRecorder::run() {
  try {
    record();
  } catch (const std::exception& e) {
    // The recording's boundary: the caller sees a result that is not a sale number and rolls back
    // the transaction, which stays open for it.
    result_ = Variant(std::string(e.what()));
    try {
      log_line(std::string("Exception: ") + e.what());
    } catch (const std::exception&) {  // guarded step: an unwritable log loses the line
    }
  }
  numbering_.reset();
}

void SaleRecorder::load_input() {
  const ClosingDataSets& sets = module_.datasets;
  items_ = InputRows::of(sets.cdsItensVenda());
  payments_ = InputRows::of(sets.cdsMovCaixa());
  occurrences_ = InputRows::of(sets.cdsOcorrencias());
  item_occurrences_ = InputRows::of(sets.cdsOcorrItens());
  components_ = InputRows::of(sets.cdsItensEst());
  cancelled_ = InputRows::of(sets.cdsItensCanc());
  family_balances_ = InputRows::of(sets.cdsFamiliaSaldo());
  ready_entries_ = InputRows::of(sets.cdsFamiliaEmp());
  returned_ = InputRows::of(sets.cdsItensDevolvidos());
  given_up_ = InputRows::of(sets.cdsItensDesistencias());
  loyalty_debit_ = InputRows::of(sets.cdsExtConsFid());
  promotions_ = InputRows::of(sets.cdsPromocoes());
  component_written_.assign(components_.size(), false);
  // The branch of an order with no items reads as empty, as a field of an empty data set does.
  if (!items_.empty()) branch_ = item_row(0).text("CDFILIAL");
}

void SaleRecorder::number_sale() {
  const int movements = static_cast<int>(payments_.size());
  try {
    try {
      log_line("get Sequencial da tabela VENDA");
      work_.sale_number = numbering_->PrxPedidoVenda(branch_, request_.CDCAIXA, 1, "");
      log_line("stSeqVenda:=" + work_.sale_number);
      log_line("get Sequencial da tabela MOVCAIXA");
      work_.first_cash_movement =
          numbering_->PrxMovCaixa(branch_, request_.CDCAIXA, request_.DTABERTUR, movements);
      log_line("Sequencial da tabela movcaixa: " + work_.first_cash_movement);
    } catch (const std::exception& e) {  // guarded step: numbering is tried once more
      log_line(std::string("Exception1: ") + e.what());
      if (work_.sale_number.empty()) {
        work_.sale_number = numbering_->PrxPedidoVenda(branch_, request_.CDCAIXA, 1, "");
        log_line("stSeqVenda:=" + work_.sale_number);
      }
      if (work_.first_cash_movement.empty()) {
        work_.first_cash_movement =
            numbering_->PrxMovCaixa(branch_, request_.CDCAIXA, request_.DTABERTUR, movements);
        log_line("stPrxMovCaixa:=" + work_.first_cash_movement);
      }
    }
  } catch (const std::exception& e) {  // guarded step: a second failure becomes the result
    db::Connection* connection = module_.connected() ? &module_.adcFuncoesGerais() : nullptr;
    result_ = Variant(ADOExceptionMessage(e, connection));
    log_line(std::string("Exception2: ") + e.what());
  }
}

void SaleRecorder::open_setup_queries() {
  const std::string store = items_.empty() ? std::string() : item_row(0).text("CDLOJA");

  db::Query& parameters = statement("adqParaVend");
  parameters.set_param("P_CDFILIAL", branch_);
  db::Query& sat = statement("adqTipoSat");
  sat.set_param("P_CDFILIAL", branch_);
  sat.set_param("P_CDCAIXA", request_.CDCAIXA);
  db::Query& service = statement("adqProdTaxaServ");
  service.set_param("P_CDFILIAL", branch_);
  service.set_param("P_CDLOJA", store);
  db::Query& delivery = statement("adqProdTaxaEntr");
  delivery.set_param("P_CDFILIAL", branch_);
  delivery.set_param("P_CDLOJA", store);
  // The branch's data and the paying consumer's row, which the header reads, come with them:
  // the recording writes neither before it reads them, and the queries then cost one wait for
  // the database instead of six.
  db::Query& branch_data = statement("adqDadosFilial");
  branch_data.set_param("P_CDFILIAL", branch_);
  db::Query& consumer = statement("adqConsumidor");
  consumer.set_param("P_CDCONSUMIDOR", payment_.text("CDCONSUMIDOR"));
  consumer.set_param("P_CDCLIENTE", payment_.text("CDCLIENTE"));
  if (items_.empty()) {
    db::Query::open_together(module_.adcFuncoesGerais(), {&parameters, &sat, &service, &delivery});
  } else {
    db::Query::open_together(module_.adcFuncoesGerais(),
                             {&parameters, &sat, &service, &delivery, &branch_data, &consumer});
    if (!branch_data.eof()) work_.consolidate_complement = branch_data.as_string("IDCONSUBDESFOL");
  }

  if (!parameters.eof()) {
    work_.product_group_pdv = parameters.as_string("CDGRPRODPDV");
    const db::RowSet& rows = parameters.rows();
    for (size_t i = 0; i < rows.columns.size(); ++i) {
      work_.sale_parameters[UpperCase(rows.columns[i])] = rows.rows.front()[i].as_string();
    }
  }
  if (!sat.eof()) work_.sat_equipment_kind = sat.as_string("IDTPEQUSAT");
  if (!service.eof()) {
    work_.special.service_charge = service.as_string("CDPRODTAXASERV");
    work_.special.service_excess = service.as_string("CDPRODTXEXCEDE");
  }
  if (!delivery.eof()) work_.special.delivery_fee = delivery.as_string("CDPRODTAXAENTR");
}

void SaleRecorder::choose_payment_row() {
  if (payments_.empty()) {
    payment_ = Row(&payments_, Row::kNone);
    return;
  }
  for (size_t i = 0; i < payments_.size(); ++i) {
    const Row row(&payments_, i);
    if (!(row.text("CDCLIENTE") + row.text("CDCONSUMIDOR")).empty()) {
      payment_ = row;
      return;
    }
  }
  // No payment names a customer: the set is left at its end, on its last row.
  payment_ = Row(&payments_, payments_.size() - 1);
}

void SaleRecorder::record() {
  module_.adcFuncoesGerais();
  log_line("Inicio da setGeraVendas V2");
  numbering_ = sale_numbering_factory()(module_);
  load_input();

  number_sale();
  // A sale without a number cannot be recorded: end with the numbering's message instead of writing
  // rows under an empty key and answering an empty number.
  if (work_.sale_number.empty()) throw Error(result_.as_string());
  // Nor can its payments: their cash movements are keyed by the numbers of that block.
  if (work_.first_cash_movement.empty() && !payments_.empty()) throw Error(result_.as_string());

  choose_payment_row();
  open_setup_queries();

  module_.StartTrans();
  log_line("Inicio do controle de transação - StartTrans");

  // The caller's set is left indexed by tab, as the closing reads it after the recording.
  if (ClientDataSet* items = module_.datasets.cdsItensVenda(); items && items->Active()) {
    items->ClearIndexes();
    items->AddIndex("IndiceNr", "NRCOMANDA", IndexOptions{true, false});
    items->SetIndexName("IndiceNr");
    items->First();
  }
  // The rows in tab order: the header reads the first of them, each tab counts its people once.
  tab_order_.resize(items_.size());
  for (size_t i = 0; i < tab_order_.size(); ++i) tab_order_[i] = i;
  if (!items_.empty()) {
    std::stable_sort(tab_order_.begin(), tab_order_.end(), [this](size_t a, size_t b) {
      return key_less(items_.value(a, "NRCOMANDA"), items_.value(b, "NRCOMANDA"));
    });
  }
  work_.people = count_people(items_, tab_order_, request_.front_end);

  log_line(kLogSeparator);
  log_line("Início salva Venda - tabela Venda");
  if (items_.empty()) return;

  write_header();
  log_line("Execute do acmCriaVenda");
  log_line("Fim da tabela Venda");
  log_line(kLogSeparator);

  if (request_.front_end != "POS") write_tab_item_hours();
  read_sale_figures();
  write_items();
  // The loop leaves the caller's set past its last row, in tab order (delivery: in row order).
  if (ClientDataSet* items = module_.datasets.cdsItensVenda(); items && items->Active()) {
    if (request_.front_end == "DLV") items->SetIndexName("");
    items->Last();
    items->Next();
  }

  record_after_items();
  settle_pipelined();

  result_ = Variant(work_.sale_number);
  log_line("Fim da setGeraVendas V2");
  record_returns();
}

void SaleRecorder::record_after_items() {
  write_cancelled_items();
  write_given_up_items();
  correct_residues();
  write_totals_and_cash();
  write_consumer_movements();
  write_promotions_and_invoice();
  reconcile_with_cash();
}

void setGeraVendas(TrdmFuncoesGeral& module, const SaleRequest& request, Variant& result) {
  SaleRecorder recorder(module, request, result);
  recorder.run();
}

void setGeraVendas(TrdmFuncoesGeral& module, const std::vector<Variant>& values, Variant& result) {
  SaleRequest request;
  try {
    request = SaleRequest::from_values(values);
  } catch (const std::exception& e) {
    // The recording's boundary: a request that cannot be read is answered like any failure.
    result = Variant(std::string(e.what()));
    log_line(std::string("Exception: ") + e.what());
    return;
  }
  setGeraVendas(module, request, result);
}

}  // namespace zel::sales
