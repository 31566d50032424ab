// The item tax row: one ITVENDAIMPOS row per item, its ICMS, PIS and COFINS amounts.
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

// Builds one tax row from the lookup's current row and the item's amounts and shares: the
// product's rates and the request's rules go to tax_row_values, and its results become the
// parameters.
void SaleRecorder::write_tax_row(const Row& item, const ItemAmounts& amounts,
                                 const ItemShares& shares, const db::Query& lookup) {
  log_line(kLogSeparator);
  log_line("Início salva Venda - tabela ItVendaImpos");
  log_line("Passagem de parâmetros para o acmGravaImposto");

  // A product without tax data has zero rates and empty codes.
  const bool taxed = !lookup.eof();
  // Columns read through this lambda come out null when the product has no tax row, so the codes
  // written below are null as well.
  auto lookup_value = [&](const char* column) {
    return taxed ? lookup.field(column) : Variant::null();
  };
  ProductTax tax;
  tax.icms_rate = lookup_value("VRPEALIMPFIS").as_float();
  tax.base_reduction = lookup_value("VRPERCREDUCAO").as_float();
  tax.treatment = lookup_value("IDTRATIMPO").as_string();
  // The PIS and COFINS rates are passed on as text, unlike the ICMS rate.
  tax.pis_rate = lookup_value("VRALIQPIS").as_string();
  tax.cofins_rate = lookup_value("VRALIQCOFINS").as_string();

  TaxRules rules;
  rules.tax_regime = request_.tax_regime;
  rules.sale_kind = request_.sale_kind;
  rules.emission_mode = request_.emission_mode;
  // The reduction counts as the taxed part only when both module settings hold.
  rules.reduction_as_taxed_part =
      module_.nfce.IDUTLINTFACELE == "S" && module_.nfce.IDINTBOLETCHILE == "3";

  db::Query& insert = statement("acmGravaImposto");
  ParameterLog p(insert);
  p.set_quiet("NRSEQITIMPOS", "001");
  log_line("NRSEQITIMPOS: 001");
  // Computed after the sequence is logged, with log_line passed in, so its own log lines follow it
  // in order.
  const TaxRowValues values = tax_row_values(amounts, shares, tax, rules, log_line);
  p.set("CDFILIAL", item.text("CDFILIAL"));
  p.set("CDCAIXA", request_.CDCAIXA);
  p.set("NRSEQVENDA", work_.sale_number);
  p.set("NRSEQUITVEND", work_.item_sequence);
  p.set("CDIMPOSTO", lookup_value("CDIMPOSTO"));
  p.set("CDIMPOSTOEX", lookup_value("CDINTIMPOSTO"));
  p.set("VRPEALPRODIT", tax.icms_rate);
  p.set("VRIMPOPRODIT", values.icms_amount);
  p.set("CDCSTPRODI", lookup_value("CDCSTICMS"));
  p.set("CDCSTPRODPC", lookup_value("CDCSTPISCOF"));
  p.set("CDCFOPPROD", lookup_value("CDCFOPPFIS"));
  p.set("VRPERCOFINS", values.cofins_rate);
  p.set("VRPERPIS", values.pis_rate);
  p.set("VRBASECALCREDUZ", values.reduction_amount);
  p.set("IDMODALBASECALC", lookup_value("IDMODALBASECALC"));
  p.set("VRIMPOPRODREDUZ", values.reduction_tax);
  p.set("VRBASECALCICMS", values.icms_base);
  // A zero reduced base is still written, only without a log line.
  if (values.reduced_base == 0) {
    p.set_quiet("VRBCREDUZICMS", 0.0);
  } else {
    p.set("VRBCREDUZICMS", values.reduced_base);
  }
  p.set("VRPRBCREDUICMS", values.reduction_percentage);
  p.set("VRIMPPIS", values.pis_amount);
  p.set("VRIMPCOFINS", values.cofins_amount);
  // Every item's row gets the same approximate tax total from the request.
  p.set("VRTOTTRIBIBPT", request_.approximate_tax_total);
  // Pipelined: a failure of this insert surfaces only when the pipelined rows are settled, not
  // here.
  execute_pipelined(insert);
  log_line("Execute do acmGravaImposto");
  log_line(kLogSeparator);
}

}  // namespace zel::sales
