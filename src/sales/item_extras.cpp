// Item extras: the discount coupon used, the kitchen observations, the link from the order items to
// the sale, and the component items of combined promotions with their observations.
#include <vector>

#include "core/error.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

// Sets the keys of the item just written on a statement of its extras.
void bind_item_keys(db::Query& query, const std::string& branch, const std::string& cash_register,
                    const SaleWork& work) {
  query.set_param("P_CDFILIAL", branch);
  query.set_param("P_CDCAIXA", cash_register);
  query.set_param("P_NRSEQVENDA", work.sale_number);
  query.set_param("P_NRSEQUITVEND", work.item_sequence);
}

// The observation catalogue's row of the group and code, or none.
const db::Query* find_observation(TrdmFuncoesGeral& module, const Variant& group,
                                  const Variant& code) {
  db::Query& known = module.statement("adqOcorrencia");
  known.set_param("P_CDGRPOCOR", group);
  known.set_param("P_CDOCORR", code);
  module.OpenADOQuery(known);
  if (known.eof()) return nullptr;
  log_line("Tabela Ocorrencia Not IsEmpty");
  return &known;
}

// The rows of a set whose columns equal the given values, compared as texts (the data-set filter
// "COL = 'value' AND …"). A set without rows filters to nothing, whatever its columns.
std::vector<size_t> filtered(const InputRows& rows,
                             const std::vector<std::pair<const char*, std::string>>& equals) {
  std::vector<size_t> result;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row row(&rows, i);
    bool match = true;
    for (const auto& [column, value] : equals) {
      if (row.text(column) != value) {
        match = false;
        break;
      }
    }
    if (match) result.push_back(i);
  }
  return result;
}

}  // namespace

void SaleRecorder::write_coupon_use(const Row& item) {
  // A coupon that cannot be booked (already used for this key, or not sent) never stops the sale.
  // The savepoint keeps the sale's transaction usable after a failed insert on engines that abort
  // the whole transaction on an error.
  const std::string coupon = item.guarded_text("CDCUPOMDESCZEL");
  if (coupon.empty()) return;
  db::Query& savepoint = statement("acmSavepointUsoCupom");
  execute(savepoint);
  try {
    log_line(kLogSeparator);
    log_line("Início salva uso Cupom - tabela USOCUPOMDESCZEL");
    db::Query& insert = statement("acmInsUsoCupomDesc");
    insert.set_param("P_CDCUPOMDESCZEL", coupon);
    insert.set_param("P_CDFILIAL", item.text("CDFILIAL"));
    insert.set_param("P_CDCAIXA", request_.CDCAIXA);
    insert.set_param("P_NRSEQVENDA", work_.sale_number);
    insert.set_param("P_NRSEQUITVEND", work_.item_sequence);
    execute(insert);
    log_line("Fim salva uso de Cupom - tabela USOCUPOMDESC");
    execute(statement("acmReleaseUsoCupom"));
  } catch (const Error&) {  // guarded step: a coupon that cannot be booked is skipped
    execute(statement("acmRollbackUsoCupom"));
    log_line("CDCUPOMDESCZEL: ");
  }
}

void SaleRecorder::write_observations(const Row& item) {
  const bool tab = request_.is_tab_module();
  const std::vector<size_t> rows =
      tab ? filtered(occurrences_,
                     {{"NRSEQ", item.text("NRPRODCOMVEN")}, {"NRCOMANDA", item.text("NRCOMANDA")}})
          : filtered(occurrences_, {{"NRSEQ", item.text("NRSEQ")}});
  if (rows.empty()) return;
  log_line("Início salva Venda - tabela ObsItemVenda");
  const std::string item_branch = item.text("CDFILIAL");
  for (size_t index : rows) {
    const Row observation(&occurrences_, index);
    const Variant group = observation["CDGRPOCOR"];
    const Variant code = observation["CDOCORR"];
    // An observation the catalogue does not know is skipped.
    const db::Query* known = find_observation(module_, group, code);
    if (known == nullptr) continue;
    db::Query& written = statement("adqObsItemVenda");
    bind_item_keys(written, item_branch, request_.CDCAIXA, work_);
    written.set_param("P_CDGRPOCOR", group);
    written.set_param("P_CDOCORR", code);
    open(written);
    log_line("Open do adqObsItemVenda");
    if (!written.eof()) continue;  // listed twice for the item: written once
    log_line("Execute acmCriaObsItemVenda: " + group.as_string() + "-" + code.as_string());
    db::Query& insert = statement("acmCriaObsItemVenda");
    bind_item_keys(insert, item_branch, request_.CDCAIXA, work_);
    insert.set_param("P_CDGRPOCOR", group);
    insert.set_param("P_CDOCORR", code);
    insert.set_param("P_CDEXTOBSITE", known->field("CDEXTOBSPROD"));
    execute(insert);
  }
  log_line("Fim salva Venda - tabela ObsItemVenda");
}

void SaleRecorder::bind_junction_tabs(db::Query& junction) const {
  junction.set_param("CDFILIAL", branch_);
  junction.set_param("NRVENDAREST", request_.NRVENDAREST);
}

void SaleRecorder::link_order_items() {
  // The same update for every item of the sale has the effect of one: it runs once per sale.
  if (order_items_linked_) return;
  db::Query& junction = statement("adqNrComandaMesa");
  bind_junction_tabs(junction);
  open_reference(junction);  // read ahead with the products' rows
  db::Query& update = statement("acmUpdItPedidoZel");
  update.set_param("NRSEQVENDA", work_.sale_number);
  update.set_param("CDFILIAL", branch_);
  update.set_param("NRVENDAREST", request_.NRVENDAREST);
  if (junction.eof()) {
    // Table terminals prefix the tab number with one character.
    update.set_param("NRCOMANDA", request_.sale_origin == "MES_ZEL"
                                      ? Copy(request_.NRCOMANDA, 2, 10)
                                      : request_.NRCOMANDA);
    execute_pipelined(update);
  } else {
    for (junction.first(); !junction.eof(); junction.next()) {
      update.set_param("NRCOMANDA", junction.field("NRCOMANDA"));
      execute_pipelined(update);
    }
  }
  order_items_linked_ = true;
}

void SaleRecorder::write_combined_promotion(const Row& item) {
  if (components_.empty()) return;
  if (request_.is_tab_module()) {
    write_tab_components(item);
  } else {
    write_counter_components(item);
  }
}

void SaleRecorder::write_counter_components(const Row& item) {
  log_line("Inicio do tratamento da promoção combinada balcão");
  const std::string item_number = item.text("NRSEQ");
  // The components of the item summed by product; the first row of a product fixes its unit price
  // and texts.
  struct Component {
    size_t first_row;
    std::string product;
    double quantity = 0;
    double discount = 0;
    double surcharge = 0;
  };
  std::vector<Component> by_product;
  for (size_t index : filtered(components_, {{"NRSEQ", item_number}})) {
    const Row row(&components_, index);
    const std::string product = row.text("CDPRODUTO");
    Component* found = nullptr;
    for (Component& c : by_product) {
      if (c.product == product) found = &c;
    }
    if (found == nullptr) {
      by_product.push_back({index, product});
      found = &by_product.back();
    }
    found->quantity += row.number("QTPRODVEND");
    found->discount += row.number("VRDESITVENDAEST");
    found->surcharge += row.guarded("VRACRITVENDAEST", 0).as_float();
  }
  const std::string item_branch = item.text("CDFILIAL");
  for (const Component& c : by_product) {
    const Row first(&components_, c.first_row);
    db::Query& insert = statement("adqCriaItemVendaEst");
    bind_item_keys(insert, item_branch, request_.CDCAIXA, work_);
    insert.set_param("P_CDPRODUTO", c.product);
    insert.set_param("P_QTITVENDAEST", c.quantity);
    insert.set_param("P_VRUNVENDAEST", first.number("VRUNVENDAEST"));
    insert.set_param("P_VRDESITVENDAEST", c.discount);
    insert.set_param("P_DSOBSPEDDIGITE", first.guarded("DSOBSPEDDIGEST"));
    insert.set_param("P_VRACRITVENDAEST", c.surcharge);
    insert.set_param("P_IDIMPPRGRPROMO", first.guarded("IDIMPGRPROMO", "N"));
    insert.set_param("P_DSOBSITVENDAEST", first.guarded("TXPRODCOMVENEST"));
    insert.set_param("P_NRSEQCOMB", first.text("NRSEQITEMADD"));
    insert.set_param("P_NRSEQITVENDAEST", first["NRSEQORIG"]);
    insert.set_param("P_CDGRUPROMOC", first.guarded("CDGRUPROMOC"));
    execute(insert);
    write_component_observations(
        item_branch,
        filtered(item_occurrences_, {{"NRSEQ", item_number}, {"CDPRODUTO", c.product}}));
  }
  log_line("Fim do tratamento da promoção combinada balcão");
}

void SaleRecorder::write_tab_components(const Row& item) {
  log_line("Inicio do tratamento da promoção combinada mesa/restaurante");
  const std::string item_branch = item.text("CDFILIAL");
  for (size_t index : filtered(components_, {{"NRPRODCOMVEN", item.text("NRPRODCOMVEN")},
                                             {"NRCOMANDA", item.text("NRCOMANDA")}})) {
    // A component belongs to the first sale item with its keys only.
    if (component_written_[index]) continue;
    const Row row(&components_, index);
    db::Query& insert = statement("adqCriaItemVendaEst");
    bind_item_keys(insert, item_branch, request_.CDCAIXA, work_);
    insert.set_param("P_CDPRODUTO", row["CDPRODUTO"]);
    insert.set_param("P_QTITVENDAEST", row["QTPROCOMEST"]);
    insert.set_param("P_VRUNVENDAEST", row["VRPRECCOMEST"]);
    insert.set_param("P_VRDESITVENDAEST", row["VRDESITCOMEST"]);
    insert.set_param("P_DSOBSPEDDIGITE", row.guarded("DSOBSPEDDIGEST"));
    insert.set_param("P_VRACRITVENDAEST", row.guarded("VRACRITCOMEST", 0));
    insert.set_param("P_IDIMPPRGRPROMO", row.guarded("IDIMPPRGRPROMO", "N"));
    insert.set_param("P_DSOBSITVENDAEST", row.guarded("TXPRODCOMVENEST"));
    insert.set_param("P_NRSEQCOMB", row["NRSEQCOMB"]);
    insert.set_param("P_NRSEQITVENDAEST", row["NRSEQITVENDAEST"]);
    insert.set_param("P_CDGRUPROMOC", row.guarded("CDGRUPROMOC"));
    execute(insert);
    write_component_observations(
        item_branch, filtered(item_occurrences_, {{"NRSEQ", row.text("NRPRODCOMVEN")},
                                                  {"NRCOMANDA", row.text("NRCOMANDA")},
                                                  {"CDPRODUTO", row.text("CDPRODUTO")}}));
    component_written_[index] = true;
  }
  log_line("Fim do tratamento da promoção combinada mesa/restaurante");
}

void SaleRecorder::write_component_observations(const std::string& branch,
                                                const std::vector<size_t>& rows) {
  if (rows.empty()) return;
  log_line("Início salva Venda - tabela ObsItemVendaEst");
  for (size_t index : rows) {
    const Row observation(&item_occurrences_, index);
    const Variant product = observation["CDPRODUTO"];
    const Variant group = observation["CDGRPOCOR"];
    const Variant code = observation["CDOCORR"];
    const db::Query* known = find_observation(module_, group, code);
    if (known == nullptr) continue;
    db::Query& written = statement("adqObsItemVendaEst");
    bind_item_keys(written, branch, request_.CDCAIXA, work_);
    written.set_param("P_CDPRODUTO", product);
    written.set_param("P_CDGRPOCOR", group);
    written.set_param("P_CDOCORR", code);
    open(written);
    log_line("Open do adqObsItemVendaEst");
    if (!written.eof()) continue;
    log_line("Execute acmCriaObsItemVendaEst " + product.as_string() + "-" + group.as_string() +
             "-" + code.as_string());
    db::Query& insert = statement("acmCriaObsItemVendaEst");
    bind_item_keys(insert, branch, request_.CDCAIXA, work_);
    insert.set_param("P_CDPRODUTO", product);
    insert.set_param("P_CDGRPOCOR", group);
    insert.set_param("P_CDOCORR", code);
    insert.set_param("P_CDEXTOBSEST", known->field("CDEXTOBSPROD"));
    execute(insert);
  }
  log_line("Fim salva Venda - tabela ObsItemVendaEst");
}

}  // namespace zel::sales
