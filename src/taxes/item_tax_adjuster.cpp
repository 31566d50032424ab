/*
 * Rewrites the single tax row of every item of a closed sale. adjust opens the sale's items and
 * the store's fee-product row in one call, computes each item's taxes with calculate_item_taxes
 * and queues the item update on the pipelined connection. For an emission "N" with reform
 * adherence, it also writes the reform columns from the item's fiscal rule. AjustaImpItem builds
 * its settings from module.nfce, which LoadTaxSettings fills per branch, so that load must come
 * first; AjustaImpItem also keeps any failure from leaving the closing.
 */
#include "taxes/item_tax_adjuster.h"

#include <exception>
#include <utility>

#include "db/query.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "taxes/consumption_reform.h"
#include "taxes/item_tax_calculation.h"

namespace zel {
namespace {

// Copies the current row of the sale cursor. CDNATUREC is taken as the field itself rather than as
// text, and it goes to the update as read.
ItemTaxRow read_item(const db::Query& q) {
  ItemTaxRow row;
  row.CDFILIAL = q.as_string("CDFILIAL");
  row.CDCAIXA = q.as_string("CDCAIXA");
  row.NRSEQVENDA = q.as_string("NRSEQVENDA");
  row.NRSEQUITVEND = q.as_string("NRSEQUITVEND");
  row.CDPRODUTO = q.as_string("CDPRODUTO");
  row.IDTPEMISVEND = q.as_string("IDTPEMISVEND");
  row.SGESTADO = q.as_string("SGESTADO");
  row.QTPRODVEND = q.as_float("QTPRODVEND");
  row.VRUNITVEND = q.as_float("VRUNITVEND");
  row.VRUNITVENDCL = q.as_float("VRUNITVENDCL");
  row.VRACRITVEND = q.as_float("VRACRITVEND");
  row.VRDESITVEND = q.as_float("VRDESITVEND");
  row.VRPEALPRODIT = q.as_float("VRPEALPRODIT");
  row.IDTPIMPOSFIS = q.as_string("IDTPIMPOSFIS");
  row.VRPERCREDUCAO = q.as_float("VRPERCREDUCAO");
  row.CDCSTICMS = q.as_string("CDCSTICMS");
  row.VRALIQPIS = q.as_string("VRALIQPIS");
  row.VRALIQCOFINS = q.as_string("VRALIQCOFINS");
  row.VRALIQFCP = q.as_float("VRALIQFCP");
  row.VRPEALIMPFISEF = q.as_float("VRPEALIMPFISEF");
  row.VRPERCREDUCAOEF = q.as_float("VRPERCREDUCAOEF");
  row.VRALIQICMSDES = q.as_float("VRALIQICMSDES");
  row.CDNATUREC = q.field("CDNATUREC");
  row.VRALIQISS = q.as_float("VRALIQISS");
  row.VRALIQCREDPRES = q.as_float("VRALIQCREDPRES");
  row.IDCOMPPISCOFINS = q.as_string("IDCOMPPISCOFINS");
  return row;
}

// The code columns are kept as fields and written back as read; the rates and reductions are read
// as numbers.
ReformRule read_rule(const db::Query& q) {
  ReformRule rule;
  rule.CDCSTIBSCBS = q.field("CDCSTIBSCBS");
  rule.CDCLATRIBIBSCBS = q.field("CDCLATRIBIBSCBS");
  rule.VRALIQIBSUF = q.as_float("VRALIQIBSUF");
  rule.VRPERCREDIBSUF = q.as_float("VRPERCREDIBSUF");
  rule.VRALIQIBSMUN = q.as_float("VRALIQIBSMUN");
  rule.VRPERCREDIBSMUN = q.as_float("VRPERCREDIBSMUN");
  rule.VRALIQCBS = q.as_float("VRALIQCBS");
  rule.VRPERCREDCBS = q.as_float("VRPERCREDCBS");
  rule.CDCSTIS = q.field("CDCSTIS");
  rule.CDCLATRIBIS = q.field("CDCLATRIBIS");
  rule.VRALIQIS = q.as_float("VRALIQIS");
  rule.VRALIQESPIS = q.as_float("VRALIQESPIS");
  return rule;
}

// Example: with "-", branch 0001, till 001, sale 000123 and item 002 give 0001-001-000123-002.
// With an empty separator the parts run together, as in the update log.
std::string item_keys(const ItemTaxRow& row, const std::string& separator) {
  return row.CDFILIAL + separator + row.CDCAIXA + separator + row.NRSEQVENDA + separator +
         row.NRSEQUITVEND;
}

// The tax row the adjustment rewrites: the first (and only) tax row of each item.
constexpr const char* kNRSEQITIMPOS = "001";

}  // namespace

ItemTaxAdjuster::ItemTaxAdjuster(TrdmFuncoesGeral& module, TaxSettings settings, TaxLog log)
    : module_(module), settings_(std::move(settings)), log_(std::move(log)) {}

void ItemTaxAdjuster::adjust(const std::string& CDFILIAL, const std::string& CDCAIXA,
                             const std::string& CDLOJA, const std::string& NRSEQVENDA,
                             const std::string& document_kind) {
  db::Query& sale = module_.statement("adqVenda");
  sale.set_param("P_CDFILIAL", CDFILIAL);
  sale.set_param("P_CDCAIXA", CDCAIXA);
  sale.set_param("P_NRSEQVENDA", NRSEQVENDA);
  db::Query& store_row = module_.statement("adqDadosLoja");
  store_row.set_param("P_CDFILIAL", CDFILIAL);
  store_row.set_param("P_CDLOJA", CDLOJA);
  // Both statements go in one round trip. The store row is read once, and the same fee products
  // serve every item.
  db::Query::open_together(module_.adcFuncoesGerais(), {&sale, &store_row});
  const StoreFeeProducts store = read_store(store_row);
  for (sale.first(); !sale.eof(); sale.next()) {
    const ItemTaxRow row = read_item(sale);
    const ItemTaxes taxes = calculate_item_taxes(
        row, store, settings_, document_kind, [&] { return icms_exclusion_rules(row); }, log_);
    write_item(row, taxes);
    // The reform columns are written after the item update is queued, from the same computed
    // taxes. Any other emission type, or a branch without reform adherence, leaves them as they
    // are.
    if (settings_.reform() && document_kind == "N") adjust_reform(row, taxes);
  }
  // The item updates travel together; the first that failed is raised here, after it alone was
  // undone, and the ones after it did not run, as if the loop had stopped at it.
  module_.adcFuncoesGerais().settle();
}

StoreFeeProducts ItemTaxAdjuster::read_store(const db::Query& q) {
  StoreFeeProducts store;
  if (q.is_empty()) return store;  // a store without a row has no fee products
  store.IDTRATTAXASERV = q.as_string("IDTRATTAXASERV");
  store.CDPRODTAXASERV = q.as_string("CDPRODTAXASERV");
  store.CDPRODTXEXCEDE = q.as_string("CDPRODTXEXCEDE");
  store.IDTRATTAXAENTR = q.as_string("IDTRATTAXAENTR");
  store.CDPRODTAXAENTR = q.as_string("CDPRODTAXAENTR");
  return store;
}

// Binds the four keys shared by every per-item statement: the exclusion rules, the item update,
// the fiscal rule and the reform update.
void ItemTaxAdjuster::bind_item_keys(db::Query& query, const ItemTaxRow& row) {
  query.set_param("P_CDFILIAL", row.CDFILIAL);
  query.set_param("P_CDCAIXA", row.CDCAIXA);
  query.set_param("P_NRSEQVENDA", row.NRSEQVENDA);
  query.set_param("P_NRSEQUITVEND", row.NRSEQUITVEND);
}

// If adqBaseCalcTP returns two or more rows, the answer is true and adqBaseCalc is never opened.
// One row from each answers false, because the counts are not added together.
bool ItemTaxAdjuster::icms_exclusion_rules(const ItemTaxRow& row) {
  // Rules by operation kind come first; the general rules only when those do not cover both.
  for (const char* name : {"adqBaseCalcTP", "adqBaseCalc"}) {
    db::Query& q = module_.statement(name);
    bind_item_keys(q, row);
    module_.OpenADOQuery(q);
    if (q.record_count() >= 2) return true;
  }
  return false;
}

// The update is keyed on the item and kNRSEQITIMPOS. The FCP rate, the relieved-ICMS rate, the
// nature code and the presumed-credit rate come from the row as read; the amounts come from the
// calculation.
void ItemTaxAdjuster::write_item(const ItemTaxRow& row, const ItemTaxes& t) {
  log_("Acerta valores Acres/Desc acmUpdImpItem:" + item_keys(row, ""));
  db::Query& q = module_.statement("acmUpdImpItem");
  bind_item_keys(q, row);
  q.set_param("P_NRSEQITIMPOS", kNRSEQITIMPOS);
  q.set_param("VRIMPOPRODIT", t.icms);
  q.set_param("VRBASECALCICMS", t.item_value);
  q.set_param("VRBASECALCREDUZ", t.reduced_icms_base);
  q.set_param("VRIMPOPRODREDUZ", t.reduced_base_icms);
  q.set_param("VRBCREDUZICMS", t.base_reduction_amount);
  q.set_param("VRIMPPIS", t.pis);
  q.set_param("VRIMPCOFINS", t.cofins);
  q.set_param("VRBCPISCOFINS", t.pis_cofins_base);
  q.set_param("VRALIQFCP", row.VRALIQFCP);
  q.set_param("VRIMPICMSFCP", t.fcp);
  q.set_param("VRIMPICMSDES", t.relieved_icms);
  q.set_param("VRPEALEFPRODIT", t.effective_icms_rate);
  q.set_param("VRIMPOEFPRODIT", t.effective_icms);
  q.set_param("VRBCREDUZEFICMS", t.effective_reduction_percent);
  q.set_param("VRPRBCREDUEFICMS", t.effective_reduction_amount);
  q.set_param("VRALIQICMSDES", row.VRALIQICMSDES);
  q.set_param("CDNATUREC", row.CDNATUREC);
  q.set_param("VRIMPICMBPIS", t.icms_in_base_pis);
  q.set_param("VRIMPICMBCOFINS", t.icms_in_base_cofins);
  q.set_param("VRALIQISS", t.iss_rate);
  q.set_param("VRIMPISS", t.iss);
  q.set_param("VRALIQCREDPRES", row.VRALIQCREDPRES);
  q.set_param("VRIMPCREDPRES", t.presumed_credit);
  // Pipelined with Failure::UndoesItself: a failed update is undone on its own and raised at the
  // later settle, not here.
  q.execute_pipelined(module_.adcFuncoesGerais(), db::Connection::Failure::UndoesItself);
  log_("Execute do acmUpdImpItem");
}

void ItemTaxAdjuster::adjust_reform(const ItemTaxRow& row, const ItemTaxes& taxes) {
  db::Query& rules = module_.statement("adqRegraFisPdv");
  bind_item_keys(rules, row);
  module_.OpenADOQuery(rules);
  if (rules.is_empty()) return;  // a product without a reform rule keeps its reform columns
  const ReformRule rule = read_rule(rules);
  log_("Ajuste Valores da ITVENDAIMPOS (REGRA FISCAL): " + item_keys(row, "-"));
  // taxes is the item's computed result, so the IS base uses the same PIS, COFINS, ICMS, FCP and
  // ISS that were just queued for writing.
  const ReformTaxes r = reform_taxes(row, taxes, rule, log_);

  log_("Acerta valores acmUpdImpRegraFisc:" + item_keys(row, "-"));
  db::Query& q = module_.statement("acmUpdImpRegraFisc");
  bind_item_keys(q, row);
  q.set_param("P_NRSEQITIMPOS", kNRSEQITIMPOS);
  q.set_param("CDCSTIC", rule.CDCSTIBSCBS);
  q.set_param("CDCLASTRIBIC", rule.CDCLATRIBIBSCBS);
  q.set_param("VRBASECALCIC", r.ibs_cbs_base);
  q.set_param("VRPERIBSUF", rule.VRALIQIBSUF);
  q.set_param("VRIMPIBSUF", r.ibs_uf.value);
  q.set_param("VRPERIBSUFREDU", rule.VRPERCREDIBSUF);
  q.set_param("VRIMPIBSUFREDU", r.ibs_uf.reduced_value);
  q.set_param("VRALIQEFEIBSUF", r.ibs_uf.effective_rate);
  q.set_param("VRPERIBSMUN", rule.VRALIQIBSMUN);
  q.set_param("VRIMPIBSMUN", r.ibs_mun.value);
  q.set_param("VRPERIBSMUNREDU", rule.VRPERCREDIBSMUN);
  q.set_param("VRIMPIBSMUNREDU", r.ibs_mun.reduced_value);
  q.set_param("VRALIQEFEIBSMUN", r.ibs_mun.effective_rate);
  q.set_param("VRPERCBS", rule.VRALIQCBS);
  q.set_param("VRIMPCBS", r.cbs.value);
  q.set_param("VRPERCBSREDU", rule.VRPERCREDCBS);
  q.set_param("VRIMPCBSREDU", r.cbs.reduced_value);
  q.set_param("VRALIQEFECBS", r.cbs.effective_rate);
  q.set_param("CDCSTIS", rule.CDCSTIS);
  q.set_param("CDCLASTRIBIS", rule.CDCLATRIBIS);
  q.set_param("VRBASECALCIS", r.is_base);
  q.set_param("VRPERIS", rule.VRALIQIS);
  q.set_param("VRPERISESP", rule.VRALIQESPIS);
  q.set_param("VRIMPIS", r.is);
  // Runs as a plain execute, not on the pipelined path. The rule's rates go in as read, next to
  // the computed values.
  q.execute(module_.adcFuncoesGerais());
  log_("Execute do acmUpdImpRegraFisc");
}

void AjustaImpItem(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                   const std::string& CDCAIXA, const std::string& CDLOJA,
                   const std::string& NRSEQVENDA, const std::string& IDTPEMISVEND) {
  // The three settings are read from module.nfce as they stand, so the branch's LoadTaxSettings
  // must already have run.
  const TaxSettings settings{module.nfce.IDUTLINTFACELE, module.nfce.IDINTBOLETCHILE,
                             module.nfce.IDADESAOREFTRIB};
  try {
    // &LogGeraVenda becomes the TaxLog, so every step logged by the calculation lands in the sale
    // log.
    ItemTaxAdjuster(module, settings, &LogGeraVenda)
        .adjust(CDFILIAL, CDCAIXA, CDLOJA, NRSEQVENDA, IDTPEMISVEND);
  } catch (const std::exception& e) {
    // Guarded step: the closing goes on without the adjustment of the remaining items.
    LogGeraVenda(std::string("ERRO Except AjustaImpItem: ") + e.what());
    // Item updates still on their way when something else failed: one that failed is undone
    // alone here and swallowed with the rest of the adjustment. A failure that already fails the
    // transaction stays for the commit to raise.
    try {
      // settle runs only while the module is connected, and any failure it raises is swallowed by
      // the inner catch.
      if (module.connected()) module.adcFuncoesGerais().settle();
    } catch (const std::exception&) {  // guarded step: as above
    }
  }
}

// Reads the branch's electronic-invoice flags into module.nfce. A branch without a settings row
// gets empty text in all three, so no flag left over from an earlier branch survives.
void LoadTaxSettings(TrdmFuncoesGeral& module, const std::string& CDFILIAL) {
  db::Query& q = module.statement("tax_adjustment_settings");
  q.set_param("P_CDFILIAL", CDFILIAL);
  module.OpenADOQuery(q);
  const bool found = !q.is_empty();
  module.nfce.IDUTLINTFACELE = found ? q.as_string("IDUTLINTFACELE") : "";
  module.nfce.IDINTBOLETCHILE = found ? q.as_string("IDINTBOLETCHILE") : "";
  module.nfce.IDADESAOREFTRIB = found ? q.as_string("IDADESAOREFTRIB") : "";
}

}  // namespace zel
