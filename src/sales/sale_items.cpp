// Sale items: the tab-item hours, the tab's discount and surcharge spread over the items, and one
// ITEMVENDA row per row of cdsItensVenda.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

// Gathers the amount and key columns that the pre-pass, the group subtotals and write_item all
// work from, so the three read an item the same way.
ItemAmounts amounts_of(const Row& row) {
  ItemAmounts a;
  a.quantity = row.number("QTPRODCOMVEN");
  a.price = row.number("VRPRECCOMVEN");
  a.complement = row.number("VRUNITVENDCL");
  a.discount = row.number("VRDESCCOMVEN");
  a.surcharge = row.number("VRACRCOMVEN");
  a.rate_group = row.text("CDORDALIQIMPR");
  a.product = row.text("CDPRODUTO");
  return a;
}

// The tab surcharge column counts only when it holds something other than nothing or zero.
bool tab_surcharge_set(const Row& row) {
  // Only the exact texts "" and "0" count as unset, so "0.00" counts as a set surcharge.
  const std::string text = row.text("VRACRCOMANDA");
  return !text.empty() && text != "0";
}

Variant date_time_or_null(const Variant& value) {
  if (value.is_empty()) return Variant::null();
  return Variant(value.as_date_time());
}

Variant yes_no_default(const Row& item, const char* column) {
  // Falls back to "N" both when the column is missing and when it holds empty text.
  const std::string flag = item.guarded_text(column, "N");
  return Variant(flag.empty() ? std::string("N") : flag);
}

}  // namespace

void SaleRecorder::write_tab_item_hours() {
  // Reset before the query, so a sale whose tab has no item rows still leaves the sequence at
  // "000"; the first row written takes the next sequence after it.
  work_.tab_item_sequence = "000";
  db::Query& tab_items = statement("adqItComandaVen");
  tab_items.set_param("P_CDFILIAL", branch_);
  tab_items.set_param("P_NRVENDAREST", request_.NRVENDAREST);
  tab_items.set_param("P_NRCOMANDA", request_.NRCOMANDA);
  open(tab_items);
  if (tab_items.eof()) return;

  // Only the seats that are part of this sale: a table paid seat by seat sells its tab items in
  // several sales.
  std::set<std::string> seats;
  // Seats are collected from every item row, not only those in tab order, so any seat sold in this
  // sale lets its tab items through.
  for (size_t i = 0; i < items_.size(); ++i) seats.insert(item_row(i).text("NRLUGARMESA"));

  db::Query& insert = statement("acmInsItHrComanda");
  for (tab_items.first(); !tab_items.eof(); tab_items.next()) {
    // Rows of seats outside this sale are skipped without advancing the sequence, so the written
    // rows number without gaps.
    if (seats.count(tab_items.as_string("NRLUGARMESA")) == 0) continue;
    work_.tab_item_sequence = next_sequence(work_.tab_item_sequence, 3);
    log_line("Início salva Venda - tabela ItHrComanda");
    log_line("Passagem dos parâmetros do acmInsItHrComanda");
    ParameterLog p(insert);
    p.set("P_CDFILIAL", branch_);
    p.set("P_CDCAIXA", request_.CDCAIXA);
    p.set("P_NRSEQVENDA", work_.sale_number);
    p.set("P_CDPRODUTO", tab_items.field("CDPRODUTO"));
    p.set("P_DTHRPEDIDO", tab_items.field("DTHRINCOMVEN"));
    p.set("P_QTPRODCOMVEN", tab_items.field("QTPRODCOMVEN"));
    p.set("P_NRSEQUITEM", work_.tab_item_sequence);
    p.set("P_NRVENDAREST", request_.NRVENDAREST);
    // Each row is executed at once, not pipelined.
    execute(insert);
    log_line("Execute do acmInsItHrComanda");
    log_line(kLogSeparator);
  }
}

void SaleRecorder::read_sale_figures() {
  // The tab columns are read from the first row that is not a special product (or the last row).
  size_t tab_row = tab_order_.back();
  for (size_t index : tab_order_) {
    if (!work_.special.is_special(item_row(index).text("CDPRODUTO"))) {
      tab_row = index;
      break;
    }
  }
  const Row tab = item_row(tab_row);
  SaleFigures& figures = work_.figures;
  if (!tab.text("VRDESCOMANDA").empty()) figures.sale_discount = Trunc2(tab.number("VRDESCOMANDA"));
  // When the service charge is given, the sale surcharge is overwritten with it and the tab
  // surcharge is then added on top. Example: service 10 and surcharge 5 give sale_surcharge 15.
  if (!tab.text("VRTXSERVICO").empty()) {
    figures.service_charge = Trunc2(tab.number("VRTXSERVICO"));
    figures.sale_surcharge = figures.service_charge;
  }
  if (tab_surcharge_set(tab)) figures.sale_surcharge += Trunc2(tab.number("VRACRCOMANDA"));

  std::vector<PrePassRow> rows;
  rows.reserve(items_.size());
  for (size_t index : tab_order_) {
    const Row row = item_row(index);
    // The pre-pass rows follow tab order. A missing IDCOBTXSERV counts as "S" here, as in
    // write_item.
    rows.push_back({amounts_of(row), row.guarded_text("IDCOBTXSERV", "S"), tab_surcharge_set(row)});
  }
  // The three flags are: delivery front end, complement consolidation "S", and emission mode "E".
  add_items_to_figures(figures, rows, work_.special, request_.front_end == "DLV",
                       work_.consolidate_complement == "S", request_.emission_mode == "E");
}

void SaleRecorder::read_ahead_for_items() {
  // Each item asks for its product's tax data and sub-group as it is written, and the first one
  // for the tabs of the table junction. Asked one at a time they would cost a wait for the
  // database per product; asked here they cost one for the whole order. The shared sub-group
  // tree ("P") is read with the branch's own, which it only stands in for when the branch has
  // none. The recording writes none of these rows.
  const std::string& group = work_.product_group_pdv;
  const bool sub_groups = !EmptyString(group);
  std::vector<db::Query> queries;
  queries.reserve(1 + items_.size() * (sub_groups ? 3 : 1));  // no reallocation: pointers kept
  db::Query& junction = queries.emplace_back("adqNrComandaMesa");
  bind_junction_tabs(junction);
  std::set<std::pair<std::string, std::string>> products;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Row item = item_row(i);
    const std::string branch = item.text("CDFILIAL");
    const std::string product = item.text("CDPRODUTO");
    // Each branch and product pair is queued once. For example, three rows of one product at one
    // branch queue a single tax query and one pair of sub-group queries.
    if (!products.insert({branch, product}).second) continue;
    db::Query& tax = queries.emplace_back("adqAliqImpFis");
    tax.set_param("P_CDFILIAL", branch);
    tax.set_param("P_CDPRODUTO", product);
    if (!sub_groups) continue;
    // The item's branch comes first and "P" second, the same two trees that look_up_sub_group
    // tries in that order.
    for (const std::string& tree : {branch, std::string("P")}) {
      db::Query& sub_group = queries.emplace_back("adqPrSubGrProd");
      sub_group.set_param("P_CDFILIAL", tree);
      sub_group.set_param("P_CDGRUPPROD", group);
      sub_group.set_param("P_CDPRODUTO", product);
    }
  }
  std::vector<db::Query*> pointers;
  pointers.reserve(queries.size());
  for (db::Query& q : queries) pointers.push_back(&q);
  // The rows fetched land in reference_rows_, the cache that find_sub_group later passes to
  // open_cached.
  db::Query::prefetch(module_.adcFuncoesGerais(), reference_rows_, pointers);
}

void SaleRecorder::write_items() {
  read_ahead_for_items();
  std::vector<ItemAmounts> all_rows;
  all_rows.reserve(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) all_rows.push_back(amounts_of(item_row(i)));
  // Subtotals cover every item row in index order and are looked up per rate group while each item
  // is apportioned.
  const GroupSubtotals subtotals(all_rows);

  loop_order_ = tab_order_;
  // Delivery orders are reset to the identity over loop_order_'s length and then stable-sorted by
  // NRPRODCOMVEN, so rows with equal keys keep their index order.
  if (request_.front_end == "DLV") {
    // Delivery items go in the order they were taken.
    for (size_t i = 0; i < loop_order_.size(); ++i) loop_order_[i] = i;
    std::stable_sort(loop_order_.begin(), loop_order_.end(), [this](size_t a, size_t b) {
      return key_less(items_.value(a, "NRPRODCOMVEN"), items_.value(b, "NRPRODCOMVEN"));
    });
  }

  Apportioner apportioner(work_.figures, request_.emission_mode, request_.sale_kind);
  // The item rows travel on with the statements that follow; the next read or settle point
  // raises a failure of theirs.
  for (size_t index : loop_order_) write_item(item_row(index), apportioner, subtotals);
  // Read only after every item has been written, so they hold the totals that add_given collected
  // across the loop.
  work_.discount_given = apportioner.discount_given();
  work_.surcharge_given = apportioner.surcharge_given();
}

void SaleRecorder::write_item(const Row& item, Apportioner& apportioner,
                              const GroupSubtotals& subtotals) {
  log_line("Rateio do desconto e acréscimo");
  const ItemAmounts amounts = amounts_of(item);
  const double value = item_value(amounts);
  const std::string service_flag =
      effective_service_flag(item.guarded_text("IDCOBTXSERV", "S"), work_.figures.service_charge);
  // The item's shares are computed before its insert, while add_given is applied only after the
  // follow-up rows, so the apportioner's running totals exclude the current item during its own
  // computation.
  const ItemShares shares = apportioner.next(amounts, is_spreadable(amounts, work_.special),
                                             service_flag, subtotals.of(amounts.rate_group));
  work_.last_shares = shares;

  const std::string item_branch = item.text("CDFILIAL");
  db::Query& tax = statement("adqAliqImpFis");
  tax.set_param("P_CDFILIAL", item_branch);
  tax.set_param("P_CDPRODUTO", amounts.product);
  open_reference(tax);
  // A product without tax data gets rate 0 in the largest-item offer and NULL fiscal class and
  // benefit columns.
  const bool taxed = !tax.eof();

  // Advanced before the offer and the insert. write_counter_item_hour later keys its row by this
  // same sequence.
  work_.item_sequence = next_sequence(work_.item_sequence, 3);
  work_.largest.offer(work_.item_sequence, value, shares, amounts,
                      taxed ? tax.as_float("VRPEALIMPFIS") : 0);

  const ItemMoneyColumns money =
      item_money_columns(amounts, shares, request_.sale_kind, work_.special);

  log_line("Início salva Venda - tabela ItemVenda");
  log_line("Passagem de parâmetros para o acmCriaItemVenda");
  db::Query& insert = statement("acmCriaItemVenda");
  ParameterLog p(insert);
  p.set("CDFILIAL", item_branch);
  p.set("CDLOJA", item["CDLOJAIT"]);
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("NRSEQUITVEND", work_.item_sequence);
  p.set("QTPRODVEND", amounts.quantity);
  p.set("VRUNITVEND", money.unit_price);
  p.set("CDPRODUTO", amounts.product);
  p.set("VRDESITVEND", money.discount);
  p.set("VRUNITVENDCL", amounts.complement);
  p.set("VRACRITVEND", money.surcharge);
  p.set("CDFAMILISALD", item["CDFAMILISALD"]);
  p.set("CDPRODPROMOCAO", item["CDPRODPROMOCAO"]);
  p.set("CDORDALIQIMPR", amounts.rate_group);
  p.set("VRALIQIMPR", Trunc2(item.number("VRALIQIMPR")));
  p.set("CDVENDEDOR", Ajusta(item.text("CDVENDEDORITEM"), 4));
  const std::string coupon_order = item.text("NRSEQ");
  // The item's own NRSEQ orders it on the coupon; when that is empty, the item sequence is used
  // instead.
  p.set("NRORDITCUPFIS", Ajusta(EmptyString(coupon_order) ? work_.item_sequence : coupon_order, 5));
  p.set("DSOBSITEMVENDA", item.guarded("TXPRODCOMVEN"));
  p.set("CDPRODIMPFIS", item["CDPRODIMPFIS"]);
  const bool tab_item = request_.front_end == "CMD" || request_.front_end == "RES";
  // The tab item number is kept only for the CMD and RES front ends; others send NULL.
  p.set("NRPRODCOMVENIT", tab_item ? item["NRPRODCOMVEN"] : Variant::null());
  int64_t delay = 0;
  // The delay stays 0 when the column is absent or its trimmed text is not an integer. Example: "
  // 12 " gives 12, and "abc" gives 0.
  if (item.has("NRATRAPROD") && !TryStrToInt(Trim(item.text("NRATRAPROD")), delay)) delay = 0;
  p.set("NRATRAPROD", delay);
  const std::string order_origin = item.guarded_text("IDORIGPEDCMD", "ZEL");
  // A missing or empty order origin is written as "ZEL".
  p.set("IDORIGPEDVEN", order_origin.empty() ? "ZEL" : order_origin);
  p.set("DTHRPEDIDO", date_time_or_null(item.guarded("DTHRINCOMVEN", DateTime::now())));
  const std::string collector = item.guarded_text("CDCAIXACOLETOR", request_.CDCAIXA);
  // A missing or empty collector register falls back to the request's register.
  p.set("CDCAIXAPEDVEN", collector.empty() ? request_.CDCAIXA : collector);
  p.set("DSOBSPEDDIGITA", item.guarded("DSOBSPEDDIGITA"));
  p.set("NRSEQPRODCOMIT", item.guarded("NRSEQPRODCOMIT"));
  p.set("VRRATTXSERV", money.surcharge_share);
  p.set("VRRATDESCVEN", money.discount_share);
  p.set("QTPRODREFIL", item.guarded("QTPRODREFIL", 0));
  p.set("CDGRPOCORDESCIT", item.guarded("CDGRPOCORDESCIT"));
  p.set("DSOBSDESCIT", item.guarded("DSOBSDESCIT"));
  p.set("CDSUPERVDESC", item.guarded("CDSUPERVDESC"));
  p.set("CDCAMPPROMO", item.guarded("CDCAMPPROMO"));
  p.set("IDORIGEMVENDA", item.guarded("IDORIGEMVENDA"));
  p.set("CDCAMPCOMPGANHE", item.guarded("CDCAMPCOMPGANHE"));
  const Variant campaign_start = item.guarded("DTINIVGCAMPCG");
  // The campaign start is NULL when its text is empty and a date-time otherwise.
  p.set("DTINIVGCAMPCG", campaign_start.as_string().empty()
                             ? Variant::null()
                             : Variant(campaign_start.as_date_time()));
  p.set("IDIMPPRGRPROMO", yes_no_default(item, "IDIMPPRGRPROMO"));
  p.set("IDOBSERVACAOAD", yes_no_default(item, "IDOBSERVACAOAD"));
  p.set("IDPRODTAXASERV", yes_no_default(item, "IDPRODTAXASERV"));
  p.set("DSPRODUTOGEN", item.guarded("DSPRODUTOGEN"));

  bind_sub_group(p, item);

  p.set("NRPEDIDOZEL", request_.NRPEDIDOZEL);
  p.set("CDCLASFISC", taxed ? tax.field("CDCLASFISC") : Variant::null());
  p.set("CDCBENEFIT", taxed ? Variant(Trim(tax.as_string("CDCBENEF"))) : Variant::null());
  Variant second_name = Variant::null();
  // The non-empty check keeps an empty product from matching an empty service-charge code.
  if (!amounts.product.empty() && amounts.product == work_.special.service_charge) {
    // The service-charge line shows the name the waiter gave the tab's second product.
    db::Query& names = statement("adqNmProdSec");
    names.set_param("P_CDFILIAL", item_branch);
    names.set_param("P_NRVENDAREST", request_.NRVENDAREST);
    // Underscores are removed from the tab number before the lookup. Example: "12_3" is looked up
    // as "123".
    names.set_param("P_NRCOMANDA", StringReplaceAll(request_.NRCOMANDA, "_", ""));
    open(names);
    if (!names.eof()) second_name = names.field("NMPRODSEC");
  }
  p.set("NMPRODSEC", second_name);
  p.set("DSCONSCMDAGRUP", item.guarded("DSCONSCMDAGRUP"));
  p.set("DSCOMANDAORI", item.guarded("DSCOMANDAORI"));
  p.set("CDGRUPROMOC", item.guarded("CDGRUPROMOC"));
  execute_pipelined(insert);
  log_line("Execute do acmCriaItemVenda");

  // These follow-up writes run after the item insert. add_given comes after link_order_items and
  // before the combined promotion, and the tax row is written last with the tax query opened
  // above.
  write_coupon_use(item);
  write_observations(item);
  link_order_items();
  apportioner.add_given(shares);
  write_combined_promotion(item);
  // Counter item hours are written only for the POS front end.
  if (request_.front_end == "POS") write_counter_item_hour(item);
  write_tax_row(item, amounts, shares, tax);
}

// Binds the three sub-group columns together. All three are NULL when the PDV group is empty or no
// sub-group is found; otherwise they hold the group, the sub-group and the branch that owns it.
void SaleRecorder::bind_sub_group(ParameterLog& p, const Row& item) {
  const std::string& group = work_.product_group_pdv;
  auto no_sub_group = [&] {
    p.set_quiet("CDGRUPPROD", Variant::null());
    p.set_quiet("CDSUBGRPROD", Variant::null());
    p.set_quiet("CDFISUBGRVND", Variant::null());
    log_line("CDGRUPPROD: vazio");
    log_line("CDSUBGRPROD: vazio");
    log_line("CDFISUBGRVND: vazio");
  };
  if (EmptyString(group)) {
    log_line("stCdGrProdPDV vazia");
    no_sub_group();
    return;
  }
  const std::optional<SubGroup> found = find_sub_group(item.text("CDFILIAL"), item.text("CDPRODUTO"));
  log_line("Open do adqPrSubGrProdPDV");
  if (!found) {
    log_line("Não retornou registros do adqPrSubGrProdPDV");
    no_sub_group();
    return;
  }
  log_line(found->shared_tree
               ? "Retornou registros do adqPrSubGrProdPDV - parametro de filial = P"
               : "Retornou registros do adqPrSubGrProdPDV - parametro de filial do cdsGeraVenda");
  p.set("CDGRUPPROD", group);
  p.set("CDSUBGRPROD", found->sub_group);
  p.set("CDFISUBGRVND", found->branch);
}

std::optional<SubGroup> SaleRecorder::find_sub_group(const std::string& branch,
                                                     const std::string& product) {
  return look_up_sub_group(module_, work_.product_group_pdv, branch, product, &reference_rows_);
}

std::optional<SubGroup> look_up_sub_group(TrdmFuncoesGeral& module, const std::string& group,
                                          const std::string& branch, const std::string& product,
                                          db::ReadCache* cache) {
  db::Query& query = module.statement("adqPrSubGrProd");
  // Without a cache, the query opens through the module. With one, it is closed and reopened from
  // the cache, which includes the second open made with "P".
  auto open = [&] {
    if (cache == nullptr) {
      module.OpenADOQuery(query);
    } else {
      query.close();
      query.open_cached(module.adcFuncoesGerais(), *cache);
    }
  };
  query.set_param("P_CDFILIAL", branch);
  query.set_param("P_CDGRUPPROD", group);
  query.set_param("P_CDPRODUTO", product);
  open();
  bool shared_tree = false;
  // The branch's own tree is tried first. Only when it has no row is the shared "P" tree tried,
  // and shared_tree records that the row came from there.
  if (query.eof()) {
    // The shared sub-group tree of every branch.
    query.set_param("P_CDFILIAL", "P");
    open();
    if (query.eof()) return std::nullopt;
    shared_tree = true;
  }
  return SubGroup{group, query.field("CDSUBGRPROD"), query.field("CDFILISUBGR"), shared_tree};
}

// Adds this item's quantity to a matching counter item-hour row, or inserts one when there is
// none.
void SaleRecorder::write_counter_item_hour(const Row& item) {
  log_line(kLogSeparator);
  log_line("Inicio salva Venda - tabela ITHRCOMANDA");
  log_line("Passagem dos parâmetros do adqVerifItHrComanda - tabela ITHRCOMANDA");
  // Cut to whole seconds, so the lookup, the insert and the update all use the identical time
  // value.
  const DateTime now = DateTime::now().whole_seconds();
  const std::string item_branch = item.text("CDFILIAL");
  const Variant product = item["CDPRODUTO"];
  const double quantity = item.number("QTPRODCOMVEN");
  // An item sequence repeats only across sales: the row of this sale is keyed by its register and
  // number, so another register's sale of the same second is never taken for it.
  db::Query& existing = statement("adqVerifItHrComanda");
  existing.set_param("P_CDFILIAL", item_branch);
  existing.set_param("P_CDCAIXA", request_.CDCAIXA);
  existing.set_param("P_NRSEQVENDA", work_.sale_number);
  existing.set_param("P_CDPRODUTO", product);
  existing.set_param("P_DTHRPEDIDO", now);
  existing.set_param("P_NRSEQUITEM", work_.item_sequence);
  open(existing);
  if (existing.eof()) {
    log_line("adqVerifItHrComanda Vazio");
    log_line("Passagem dos parâmetros do acmInsItHrComanda");
    db::Query& insert = statement("acmInsItHrComanda");
    ParameterLog p(insert);
    p.set("P_CDFILIAL", item_branch);
    p.set("P_CDCAIXA", request_.CDCAIXA);
    p.set("P_NRSEQVENDA", work_.sale_number);
    p.set("P_CDPRODUTO", product);
    p.set("P_DTHRPEDIDO", now);
    p.set("P_QTPRODCOMVEN", quantity);
    p.set("P_NRSEQUITEM", work_.item_sequence);
    p.set("P_NRVENDAREST", Variant::null());
    execute(insert);
    log_line("Execute do acmInsItHrComanda");
  } else {
    log_line("adqVerifItHrComanda preenchido");
    log_line("Passagem dos parâmetros do acmUpdItHrComandaExiste");
    db::Query& update = statement("acmUpdItHrComandaExiste");
    ParameterLog p(update);
    // The existing quantity grows by this item's quantity. Example: 2 already recorded plus 1 sold
    // gives 3.
    p.set("P_QTPRODCOMVEN", existing.as_float("QTPRODCOMVEN") + quantity);
    p.set("P_CDFILIAL", item_branch);
    p.set("P_CDCAIXA", request_.CDCAIXA);
    p.set("P_NRSEQVENDA", work_.sale_number);
    p.set("P_NRSEQUITEM", work_.item_sequence);
    p.set("P_CDPRODUTO", product);
    p.set("P_DTHRPEDIDO", now);
    execute(update);
    log_line("Execute do acmUpdItHrComandaExiste");
  }
}

}  // namespace zel::sales
