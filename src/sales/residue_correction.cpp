// Residue correction: cutting every item's share of the tab's discount and surcharge to the cent
// leaves a few cents over, so the item rows would not add up to the sale (nor, on a fiscal
// printer, to the printer's totals per tax rate). The cents are moved onto chosen items, directly
// in ITEMVENDA, and for electronic invoices the item's ICMS amount follows.
#include <map>
#include <set>

#include "core/formats.h"
#include "core/rounding.h"
#include "sales/parameter_log.h"
#include "sales/residue_rules.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

ResidueItem residue_item(const db::Query& row) {
  ResidueItem item;
  item.sequence = row.as_string("NRSEQUITVEND");
  item.quantity = row.as_float("QTPRODVEND");
  item.unit_price = row.as_float("VRUNITVEND");
  item.complement = row.as_float("VRUNITVENDCL");
  item.discount = row.as_float("VRDESITVEND");
  item.surcharge = row.as_float("VRACRITVEND");
  item.discount_share = row.as_float("VRRATDESCVEN");
  item.surcharge_share = row.as_float("VRRATTXSERV");
  return item;
}

}  // namespace

void SaleRecorder::correct_residues() {
  const SaleFigures& figures = work_.figures;
  surcharge_on_items_ = figures.sale_surcharge;
  if (surcharge_left_off_items(request_.sale_kind)) {
    // These sales carry their service charge in the header and the items none of it: there is
    // nothing to correct, and correcting against the header's figure would put it back on items.
    surcharge_on_items_ = 0;
    work_.surcharge_given = 0;
  }
  if (request_.emission_mode == "E" && (figures.sale_discount > 0 || surcharge_on_items_ > 0)) {
    correct_residues_per_rate();
  }
  correct_sale_residues();
}

db::Query& SaleRecorder::open_residue_query(const std::string& name) {
  db::Query& query = statement(name);
  query.set_param("P_CDFILIAL", current_item_row().text("CDFILIAL"));
  query.set_param("P_CDCAIXA", request_.CDCAIXA);
  query.set_param("P_NRSEQVENDA", work_.sale_number);
  open(query);
  return query;
}

db::Query& SaleRecorder::open_residue_query(const std::string& name, const std::string& rate) {
  statement(name).set_param("P_CDORDALIQ", rate);
  return open_residue_query(name);
}

void SaleRecorder::write_residue_columns(const std::string& update, const ResidueItem& item) {
  db::Query& query = statement(update);
  ParameterLog p(query);
  // acmUpdDesconto writes the discount columns, acmUpdAcrescimo the surcharge ones,
  // acmUpdDescItem both.
  if (update != "acmUpdAcrescimo") {
    p.set("VRDESITVEND", item.discount);
    p.set("VRRATDESCVEN", item.discount_share);
  }
  if (update != "acmUpdDesconto") {
    p.set("VRACRITVEND", item.surcharge);
    p.set("VRRATTXSERV", item.surcharge_share);
  }
  p.set("P_CDFILIAL", current_item_row().text("CDFILIAL"));
  p.set("P_CDCAIXA", request_.CDCAIXA);
  p.set("P_NRSEQVENDA", work_.sale_number);
  p.set("P_NRSEQUITVEND", item.sequence);
  execute(query);
}

void SaleRecorder::update_item_tax(const ResidueItem& item, double icms_rate) {
  TaxRules rules;
  rules.tax_regime = request_.tax_regime;
  rules.sale_kind = request_.sale_kind;
  db::Query& query = statement("acmUpdImposto");
  ParameterLog p(query);
  p.set("VRIMPOPRODIT", corrected_icms_amount(item, icms_rate, rules.tax_included()));
  p.set("P_CDFILIAL", current_item_row().text("CDFILIAL"));
  p.set("P_CDCAIXA", request_.CDCAIXA);
  p.set("P_NRSEQVENDA", work_.sale_number);
  p.set("P_NRSEQUITVEND", item.sequence);
  p.set("P_NRSEQITIMPOS", "001");
  execute(query);
}

void SaleRecorder::skip_special_products(db::Query& rows) const {
  // The store's special products are billed whole; no residue ever lands on them.
  while (!rows.eof() && work_.special.is_special(rows.as_string("CDPRODUTO"))) rows.next();
}

double SaleRecorder::spread_discount_residue(double residue, ResidueWalk walk,
                                             const std::string& rate) {
  const bool invoice = walk == ResidueWalk::invoice_cycling;
  while (residue != 0) {
    db::Query& rows =
        invoice ? open_residue_query("adqItensRateio") : open_residue_query("adqItemAliq", rate);
    bool moved = false;
    for (rows.first(); !rows.eof() && residue != 0; rows.next()) {
      if (work_.special.is_special(rows.as_string("CDPRODUTO"))) continue;
      ResidueItem item = residue_item(rows);
      if (!takes_discount_cent(item, residue)) continue;
      const bool positive = residue > 0;
      residue = move_discount_cent(item, residue);
      moved = true;
      if (invoice) {
        write_residue_columns("acmUpdDescItem", item);
        update_item_tax(item, rows.as_float("VRPEALPRODIT"));
        log_line("Acerta valor de desconto");
        log_line(positive ? "doDescRat > 0" : "doDescRat < 0");
      } else {
        write_residue_columns("acmUpdDesconto", item);
      }
    }
    if (walk == ResidueWalk::rate_once) break;
    // Another pass over rows that took nothing would take nothing either: the residue stays
    // rather than the sale hanging.
    if (!moved && residue != 0) {
      log_line("Resíduo de desconto sem item que o absorva: " + FloatToStr(residue));
      break;
    }
  }
  return residue;
}

void SaleRecorder::correct_residues_per_rate() {
  log_line("Início acerta problemas de rateio do desconto ou acréscimo por alíquota");
  const SaleFigures& figures = work_.figures;
  const double discount_percentage =
      residue_percentage(figures.sale_discount, figures.apportionment_base);
  const double surcharge_percentage =
      residue_percentage(surcharge_on_items_, figures.apportionment_base);

  // What each tax rate is worth on the tab, as the printer totals it.
  std::map<std::string, double> rate_subtotals;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Row row = item_row(i);
    rate_subtotals[row.text("CDORDALIQIMPR")] +=
        Trunc2(row.number("QTPRODCOMVEN") *
               (row.number("VRPRECCOMVEN") + row.number("VRUNITVENDCL"))) -
        row.number("VRDESCCOMVEN") + row.number("VRACRCOMVEN");
  }

  // Every row of a rate checks the rate again, so a residue its items could not all take in one
  // walk gets another; a check that changed nothing leaves the rate settled, and checking a
  // settled rate again would find the same sums.
  std::set<std::string> settled;
  bool special_met = false;
  for (size_t index : rows_after_loop()) {
    const Row row = item_row(index);
    if (work_.special.is_special(row.text("CDPRODUTO"))) {
      special_met = true;
      continue;
    }
    const std::string rate = row.text("CDORDALIQIMPR");
    if (settled.count(rate)) continue;
    const double subtotal = rate_subtotals[rate];
    const double expected_discount = Trunc2(discount_percentage * subtotal / 100);
    const double expected_surcharge = Trunc2(surcharge_percentage * subtotal / 100);
    db::Query& given = open_residue_query("adqDescAcreAliq", rate);
    const double discount_given = given.as_float("VRRATDESCVEN");
    const double surcharge_given = given.as_float("VRRATTXSERV");
    bool changed = false;
    if (Trunc2(discount_given) != expected_discount) {
      const double residue = discount_given - expected_discount;
      changed = spread_discount_residue(residue, ResidueWalk::rate_once, rate) != residue;
    } else if (Trunc2(surcharge_given) != expected_surcharge) {
      db::Query& largest = open_residue_query("adqMaxItemAliq", rate);
      skip_special_products(largest);
      if (!largest.eof()) {
        ResidueItem item = residue_item(largest);
        log_line("Item com maior valor de desconto ou acréscimo: " + item.sequence);
        absorb_surcharge(item, surcharge_given - expected_surcharge);
        write_residue_columns("acmUpdAcrescimo", item);
        changed = true;
      }
    }
    if (!changed) settled.insert(rate);
  }

  db::Query& sale = open_residue_query("adqDescAcreAliq", "T");
  work_.discount_given = sale.as_float("VRRATDESCVEN");
  work_.surcharge_given = special_met ? 0 : sale.as_float("VRRATTXSERV");
  // A tab with a service-charge or fee product bills its surcharge on that product: the pass over
  // the whole sale leaves the surcharge alone rather than put it on the items a second time.
  if (special_met) surcharge_on_items_ = 0;
  log_line("Valor de desconto do cupom salvo no banco: " + FloatToStr(work_.discount_given));
  log_line("Valor de acréscimo do cupom salvo no banco: " + FloatToStr(work_.surcharge_given));
  log_line("Fim acerta problemas de rateio do desconto ou acréscimo por alíquota");
}

void SaleRecorder::correct_sale_residues() {
  const SaleFigures& figures = work_.figures;
  log_line(FloatToStr(work_.discount_given) + "<>" + FloatToStr(figures.sale_discount) + " or " +
           FloatToStr(work_.surcharge_given) + "<>" + FloatToStr(surcharge_on_items_));
  const bool discount_off = Trunc2(figures.sale_discount) != Trunc2(work_.discount_given);
  const bool surcharge_off = Trunc2(surcharge_on_items_) != Trunc2(work_.surcharge_given);
  if (!discount_off && !surcharge_off) return;
  if (request_.emission_mode == "E") {
    correct_printer_residues(discount_off, surcharge_off);
  } else {
    correct_invoice_residues(discount_off, surcharge_off);
  }
}

void SaleRecorder::correct_invoice_residues(bool discount_off, bool surcharge_off) {
  log_line("Venda NFCE-SAT");
  const SaleFigures& figures = work_.figures;
  if (surcharge_off) {
    // The item with the largest total absorbs the whole surcharge difference.
    db::Query& items = open_residue_query("adqItensRateio");
    if (!items.eof()) {
      ResidueItem item = residue_item(items);
      absorb_surcharge(item, work_.surcharge_given - surcharge_on_items_);
      write_residue_columns("acmUpdDescItem", item);
      log_line("Acerta valor de acréscimo");
      update_item_tax(item, items.as_float("VRPEALPRODIT"));
    }
  }
  if (discount_off) {
    spread_discount_residue(work_.discount_given - figures.sale_discount,
                            ResidueWalk::invoice_cycling, "");
  }
}

void SaleRecorder::correct_printer_residues(bool discount_off, bool surcharge_off) {
  log_line("Venda ECF");
  const SaleFigures& figures = work_.figures;
  // The printer prints one discount or surcharge per rate: the rate that already carries the most
  // takes the residue.
  db::Query& rates = open_residue_query("adqMaxDescAcreAliq");
  if (rates.eof()) return;
  const std::string rate = rates.as_string("CDORDALIQIMPR");
  if (discount_off) {
    spread_discount_residue(work_.discount_given - figures.sale_discount, ResidueWalk::rate_cycling,
                            rate);
  } else if (surcharge_off) {
    db::Query& largest = open_residue_query("adqMaxItemAliq", rate);
    skip_special_products(largest);
    if (largest.eof()) return;
    ResidueItem item = residue_item(largest);
    absorb_surcharge(item, work_.surcharge_given - surcharge_on_items_);
    write_residue_columns("acmUpdDescItem", item);
    log_line("Acerta valor de acréscimo e desconto");
  }
}

std::vector<size_t> SaleRecorder::rows_after_loop() const {
  if (request_.front_end != "DLV") return tab_order_;
  std::vector<size_t> rows(items_.size());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return rows;
}

}  // namespace zel::sales
