// Returns: the items sent back with an order, recorded as a sale of their own.
#include "sales/returns.h"

#include <exception>

#include "core/rounding.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_lookups.h"

namespace zel::sales {
namespace {

// The statements keep their parameters between calls, and the sale just recorded used the same
// two inserts: every parameter starts as NULL so that none of the sale's values (payment, tax,
// consumer, fiscal data) carries over into its return.
void clear_parameters(db::Query& query) {
  // Must run before the ParameterLog calls in write_header and write_item, which then overwrite
  // only the parameters they name.
  for (const std::string& name : query.param_names()) query.set_param(name, Variant::null());
}

// Every statement of the return, the savepoint ones included, executes on the module's
// adcFuncoesGerais connection.
void run(TrdmFuncoesGeral& module, db::Query& query) {
  query.execute(module.adcFuncoesGerais());
}

// Inserts the return's VENDA row. Branch, operator and store come from the first returned row,
// customer and seller from the settings, and discount and service charge are zero.
void write_header(TrdmFuncoesGeral& module, const ReturnRequest& request, const Row& first,
                  const ReturnSettings& settings, const std::string& number) {
  // One instant, cut to whole seconds, feeds both DTVENDA and DTFECHAVENDA, so the two columns
  // hold the same value.
  const DateTime now = DateTime::now().whole_seconds();
  // The register's opening time gives DTENTRVENDA as a date only and DTABERTUR in full.
  const Variant opening = first["DTABERCAIX"];
  db::Query& insert = module.statement("acmCriaVenda");
  clear_parameters(insert);
  log_line(kLogSeparator);
  log_line("Início salva Devolução - tabela Venda");
  log_line("Passagem de parâmetros para o acmCriaVenda");
  ParameterLog p(insert);
  p.set("CDFILIAL", first["CDFILIAL"]);
  p.set("CDCAIXA", request.cash_register);
  p.set("NRSEQVENDA", number);
  p.set("NRSEQVENDAMSDE", number);
  p.set("CDCLIENTE", settings.customer);
  p.set("CDCCUSCLIE", settings.cost_centre);
  p.set("CDCONSUMIDOR", Variant::null());
  // The seller is written at width 4 through Ajusta, as next_sequence does for numbers.
  p.set("CDVENDEDOR", Ajusta(settings.seller, 4));
  p.set("CDEMPRESA", request.company);
  p.set("DTVENDA", now);
  p.set("DTENTRVENDA", opening.as_date_time().date());
  p.set("DTABERTUR", opening.as_date_time());
  p.set("DTFECHAVENDA", now);
  p.set("IDSITUVENDA", "D");
  p.set("IDTIPOVENDA", "D");
  p.set("IDTPFORPGVEN", "V");
  p.set("IDVENDEBCONS", "N");
  p.set("VRDESCVENDA", "0");
  p.set("VRTXSEVENDA", 0.0);
  p.set("CDFILIALTUR", first["CDFILIAL"]);
  p.set("CDCAIXATUR", request.cash_register);
  p.set("NRCUPOMFIS", "");
  p.set("NRMESA", "");
  p.set("NRCONTCUPOMFISC", "");
  p.set("CDOPERADOR", first["CDOPERADOR"]);
  p.set("CDLOJA", first["CDLOJA"]);
  p.set("NRVENDAEXT", request.coupon_number);
  p.set("IDORIGEMVENDA", request.sale_origin);
  p.set("NRSERIEIMPVND", first.guarded("NRSERIEIMPVND", ""));
  // An empty prefix becomes an empty text, so CDPREFINTGCOLVEN is never bound as an empty Variant.
  p.set("CDPREFINTGCOLVEN",
        settings.collaborator_prefix.is_empty() ? Variant("") : settings.collaborator_prefix);
  run(module, insert);
  log_line("Execute do acmCriaVenda");
}

// Inserts one ITEMVENDA row, copying quantity, prices, product and tax-rate columns from the
// returned row. Every discount, surcharge and share is set to zero.
void write_item(TrdmFuncoesGeral& module, const ReturnRequest& request, const Row& item,
                const ReturnSettings& settings, const std::string& number,
                const std::string& sequence) {
  db::Query& insert = module.statement("acmCriaItemVenda");
  clear_parameters(insert);
  log_line(kLogSeparator);
  log_line("Início salva Devolução - tabela ItemVenda");
  log_line("Passagem de parâmetros para o acmCriaItemVenda");
  ParameterLog p(insert);
  p.set("CDFILIAL", item["CDFILIAL"]);
  p.set("CDLOJA", item["CDLOJA"]);
  p.set("CDCAIXA", request.cash_register);
  p.set("NRSEQVENDA", number);
  p.set("NRSEQUITVEND", sequence);
  p.set("QTPRODVEND", item["QTPRODVEND"]);
  p.set("VRUNITVEND", item["VRUNITVEND"]);
  p.set("VRUNITVENDCL", item["VRUNITVENDCL"]);
  p.set("CDPRODUTO", item["CDPRODUTO"]);
  p.set("CDPRODPROMOCAO", item["CDPRODPROMOCAO"]);
  p.set("CDORDALIQIMPR", item["CDORDALIQIMPR"]);
  p.set("CDFAMILISALD", item["CDFAMILISALD"]);
  p.set("VRALIQIMPR", Trunc2(item.number("VRALIQIMPR")));
  p.set("VRDESITVEND", 0.0);
  p.set("VRACRITVEND", 0.0);
  p.set("VRRATDESCVEN", 0.0);
  p.set("VRRATTXSERV", 0.0);
  p.set("CDVENDEDOR", "");
  p.set("NRORDITCUPFIS", "");
  p.set("DSOBSITEMVENDA", item.guarded("TXPRODCOMVEN", ""));
  std::optional<SubGroup> found;
  // Without a product group no lookup runs, and CDGRUPPROD, CDSUBGRPROD and CDFISUBGRVND stay
  // NULL.
  if (!settings.product_group.empty()) {
    found = look_up_sub_group(module, settings.product_group, item.text("CDFILIAL"),
                              item.text("CDPRODUTO"));
  }
  p.set("CDGRUPPROD", found ? Variant(found->group) : Variant::null());
  p.set("CDSUBGRPROD", found ? found->sub_group : Variant::null());
  p.set("CDFISUBGRVND", found ? found->branch : Variant::null());
  run(module, insert);
  log_line("Execute do acmCriaItemVenda");
}

}  // namespace

std::string record_return(TrdmFuncoesGeral& module, const ReturnRequest& request,
                          const InputRows& returned, const ReturnSettings& settings,
                          SaleNumbering& numbering) {
  // Returning before numbering means an empty set draws no number and opens no transaction.
  if (returned.empty()) return std::string();
  const Row first(&returned, 0);
  const std::string branch = first.text("CDFILIAL");
  const std::string number = numbering.PrxPedidoVenda(branch, request.cash_register, 1, "SRV");

  // A rollback on failure reaches back only to this savepoint, so anything done earlier in the
  // open transaction survives.
  module.StartTrans();
  run(module, module.statement("acmSavepointDevolucao"));
  try {
    write_header(module, request, first, settings, number);
    // Items are numbered from the counter "000": the first row gets 0 + 1 = 1 at width 3, the
    // second gets 2, and so on.
    std::string sequence = "000";
    for (size_t i = 0; i < returned.size(); ++i) {
      sequence = next_sequence(sequence, 3);
      write_item(module, request, Row(&returned, i), settings, number, sequence);
    }
    // The total is recomputed from the items just inserted, still inside the savepoint, so a
    // failure here also undoes the return.
    CalcVrTotVenda(module, branch, request.cash_register, number);
    run(module, module.statement("acmReleaseDevolucao"));
  } catch (const std::exception&) {
    // A return is all or nothing: a header without its items would be a return of nothing.
    run(module, module.statement("acmRollbackDevolucao"));
    // The savepoint is released after the rollback just as after success, so no savepoint is left
    // behind either way.
    run(module, module.statement("acmReleaseDevolucao"));
    // The caller sees the original error; SaleRecorder::record_returns catches it, logs it and
    // shows it to the user.
    throw;
  }
  return number;
}

// Builds the settings and the request from the module's datasets and adqParaVend, then hands them
// to record_return with a fresh numbering.
std::string SetGeraDevolucao(TrdmFuncoesGeral& module, const std::string& coupon_number,
                             const std::string& cash_register, const std::string& company,
                             const std::string& printer_serial, const std::string& sale_origin,
                             int sale_kind) {
  const InputRows returned = InputRows::of(module.datasets.cdsItensDevolvidos());
  if (returned.empty()) return std::string();
  const InputRows sold = InputRows::of(module.datasets.cdsItensVenda());
  // An empty cdsItensVenda yields a kNone row, and the seller then becomes an empty text.
  const Row sale_row = sold.empty() ? Row(&sold, Row::kNone) : Row(&sold, 0);

  ReturnSettings settings;
  db::Query& parameters = module.statement("adqParaVend");
  parameters.set_param("P_CDFILIAL", Row(&returned, 0).text("CDFILIAL"));
  module.OpenADOQuery(parameters);
  // A branch without an adqParaVend row leaves customer, cost centre and product group empty.
  if (!parameters.eof()) {
    settings.customer = parameters.as_string("CDCLIENTE");
    settings.cost_centre = parameters.as_string("CDCCUSCLIE");
    settings.product_group = parameters.as_string("CDGRPRODPDV");
  }
  settings.seller = sale_row.valid() ? sale_row.text("CDVENDEDOR") : std::string();
  settings.collaborator_prefix = sale_row.guarded("CDPREFINTGCOLVEN", "");

  const ReturnRequest request{coupon_number,  cash_register, company,
                              printer_serial, sale_origin,   sale_kind};
  // The numbering object lives only for this call and is released when record_return returns or
  // throws.
  std::unique_ptr<SaleNumbering> numbering = sale_numbering_factory()(module);
  return record_return(module, request, returned, settings, *numbering);
}

}  // namespace zel::sales
