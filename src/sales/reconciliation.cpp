// The sale total against the cash it brought in, and the return recorded after the sale.
#include <exception>

#include "core/formats.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "module/funcoes_geral.h"
#include "sales/parameter_log.h"
#include "sales/returns.h"
#include "sales/sale_lookups.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::reconcile_with_cash() {
  log_line("Início acerta diferenças entre venda e movcaixa");
  db::Query& figures = statement("adqDifVenda");
  figures.set_param("P_CDFILIAL", branch_);
  figures.set_param("P_CDCAIXA", request_.CDCAIXA);
  figures.set_param("P_NRSEQVENDA", work_.sale_number);
  open(figures);
  // A sale without cash movements has nothing to match; an excess of cash is never booked here.
  const bool short_of_cash = !figures.eof() && Trunc2(figures.as_float("VRMOVCAIXA")) <
                                                   Trunc2(figures.as_float("VRTOTVENDA"));
  if (short_of_cash) {
    const double total = Trunc2(figures.as_float("VRTOTVENDA"));
    const double cash = Trunc2(figures.as_float("VRMOVCAIXA"));
    const double difference = Trunc2(total - cash);
    log_line("Valor Venda:     " + FloatToStr(total));
    log_line("Valor MovCaixa:  " + FloatToStr(cash));
    log_line("Valor Diferenca: " + FloatToStr(difference));

    // The shortfall goes to the item that keeps the smallest value after taking it, among those
    // left with at least a cent per unit; without one the update matches nothing.
    db::Query& smallest = statement("adqItemMenorValor");
    smallest.set_param("P_VRDIFERENCA", difference);
    smallest.set_param("P_CDFILIAL", branch_);
    smallest.set_param("P_CDCAIXA", request_.CDCAIXA);
    smallest.set_param("P_NRSEQVENDA", work_.sale_number);
    open(smallest);
    const std::string item = smallest.eof() ? std::string() : smallest.as_string("NRSEQUITVEND");
    log_line("Item menor valor: " + item);

    db::Query& update = statement("acmUpdItemMenorValor");
    update.set_param("VRDIFERENCA", difference);
    update.set_param("CDFILIAL", branch_);
    update.set_param("CDCAIXA", request_.CDCAIXA);
    update.set_param("NRSEQVENDA", work_.sale_number);
    update.set_param("NRSEQUITVEND", item);
    execute_pipelined(update);
    log_line("Execute do acmUpdItemMenorValor");

    log_line("Calcula o valor total da venda");
    const double new_total = CalcVrTotVenda(module_, branch_, request_.CDCAIXA,
                                              work_.sale_number, /*update_pipelined=*/true);
    log_line("VRTOTVENDA: " + FloatToStr(new_total));
  }
  log_line("Fim acerta diferenças entre venda e movcaixa");
}

void SaleRecorder::record_returns() {
  if (returned_.empty()) return;
  // Guarded step: the sale is recorded and answered whatever becomes of its return.
  try {
    ReturnSettings settings;
    settings.customer = work_.sale_parameter("CDCLIENTE");
    settings.cost_centre = work_.sale_parameter("CDCCUSCLIE");
    settings.product_group = work_.product_group_pdv;
    const Row sale_row = first_item_row();
    settings.seller = sale_row.text("CDVENDEDOR");
    settings.collaborator_prefix = sale_row.guarded("CDPREFINTGCOLVEN", "");

    ReturnRequest request;
    request.coupon_number = request_.reported_coupon;
    request.cash_register = request_.CDCAIXA;
    request.company = request_.CDEMPRESA;
    request.printer_serial = request_.NRSERIEIMPVND;
    request.sale_origin = request_.sale_origin;
    request.sale_kind = request_.sale_kind;
    record_return(module_, request, returned_, settings, *numbering_);
  } catch (const std::exception& e) {  // guarded step: a return never undoes its sale
    // The user must hear of it: the returned items are still to be returned.
    const std::string message = std::string("Devolução não gravada: ") + e.what();
    log_line(message);
    Mensagem(message, 3);
  }
}

}  // namespace zel::sales
