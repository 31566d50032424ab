// Cancelled and given-up items: the tab's cancellations go to ITVENDACAN, the items the customer
// gave up on to ITVENDADES, and the tab's own record of given-up items is cleared.
#include <exception>
#include <optional>

#include "core/date_time.h"
#include "core/formats.h"
#include "core/rounding.h"
#include "core/text.h"
#include "sales/parameter_log.h"
#include "sales/recording_values.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

// The time the item was cancelled in the kitchen; a missing or zero time is taken as now, to the
// second, as the column keeps no fractions.
DateTime cancellation_time(const Row& row) {
  const Variant given = row.guarded("DTHRPRODCANVEN");
  if (!given.is_empty() && given.as_date_time().value() != 0) return given.as_date_time();
  return DateTime::now().whole_seconds();
}

}  // namespace

void SaleRecorder::write_cancelled_items() {
  log_line("Início salva Venda - tabela ItVendaCan");
  if (cancelled_.empty()) return;
  db::Query& insert = statement("acmItemCancelado");
  for (size_t i = 0; i < cancelled_.size(); ++i) {
    const Row row(&cancelled_, i);
    // Cancelled items take item numbers after the last sold item, so a coupon that prints both
    // never shows one number twice.
    work_.cancelled_sequence = next_sequence(work_.cancelled_sequence, 3);
    work_.item_sequence = next_sequence(work_.item_sequence, 3);

    log_line("Passagem de parâmetros para o acmItemCancelado");
    ParameterLog p(insert);
    p.set("DSOBSCANITE", row["DSOBSCANITE"]);
    p.set("CDGRPOCORCANITE", row.guarded("CDGRPOCORCANITE", ""));
    p.set("CDFILIAL", row["CDFILIAL"]);
    p.set("CDCAIXA", request_.CDCAIXA);
    p.set("NRSEQVENDA", work_.sale_number);
    p.set("NRSEQITVENDC", work_.cancelled_sequence);
    p.set("QTPRODVENDC", row["QTPRODCOMVEN"]);
    p.set("VRUNITVENDC", row["VRPRECCOMVEN"]);
    p.set("VRUNITVENCLC", row["VRUNITVENCLC"]);
    p.set("CDPRODUTO", row["CDPRODUTO"]);
    p.set("VRDESITVENDC", Trunc2(row.number("VRDESCCOMVEN")));
    p.set("VRACRITVENDC", Trunc2(row.number("VRACRCOMVEN")));
    p.set("VRALIQIMPRIC", Trunc2(row.number("VRALIQIMPRIC")));
    p.set("CDORDALIQIMPRIC", row["CDORDALIQIMPRIC"]);
    const std::string coupon_order = row.text("NRSEQ");
    p.set("NRORDITCUPFISCA",
          Ajusta(EmptyString(coupon_order) ? work_.item_sequence : coupon_order, 5));

    std::optional<SubGroup> sub_group;
    if (!EmptyString(work_.product_group_pdv)) {
      sub_group = find_sub_group(row.text("CDFILIAL"), row.text("CDPRODUTO"));
    }
    p.set("CDGRUPPROD", sub_group ? Variant(sub_group->group) : Variant::null());
    p.set("CDSUBGRPROD", sub_group ? sub_group->sub_group : Variant::null());
    p.set("CDFISUBGRVNC", sub_group ? sub_group->branch : Variant::null());

    p.set("CDSUPERVISOR", row["CDSUPERVISOR"]);
    p.set("IDPRODPRODUZC", row.guarded("IDPRODPRODUZ", ""));
    p.set("DTHRPRODCAN", cancellation_time(row));
    p.set("CDOPERCANC", row.guarded("CDOPERCANC", ""));
    execute(insert);
    log_line("Execute do acmItemCancelado");
  }
}

Row SaleRecorder::current_item_row() const {
  // The loop leaves cdsItensVenda on its last row: in tab order, or in row order for delivery,
  // whose index is dropped after the loop.
  if (items_.empty()) return Row(&items_, Row::kNone);
  if (request_.front_end == "DLV" || tab_order_.empty()) return item_row(items_.size() - 1);
  return item_row(tab_order_.back());
}

void SaleRecorder::write_given_up_items() {
  log_line("Início salva Venda - tabela ItVendaDes");
  // Sale rows still on their way are read before the guard: a failure of theirs is the sale's,
  // never a given-up item's to skip.
  if (!given_up_.empty() && !items_.empty()) settle_pipelined();
  try {
    if (given_up_.empty() || items_.empty()) return;
    log_line("cdsItensDesistencias - " + std::to_string(given_up_.size()));
    const std::string branch = current_item_row().text("CDFILIAL");
    db::Query& insert = statement("acmInsItVendaDes");
    for (size_t i = 0; i < given_up_.size(); ++i) {
      try {
        const Row row(&given_up_, i);
        work_.given_up_sequence = next_sequence(work_.given_up_sequence, 3);
        ParameterLog p(insert);
        p.set("CDFILIAL", branch);
        p.set("CDCAIXA", request_.CDCAIXA);
        p.set("NRSEQVENDA", work_.sale_number);
        p.set("NRSEQITVENDADES", work_.given_up_sequence);
        p.set("QTPRODVENDADES", row["QTPRODCOMVEN"]);
        p.set("CDPRODUTO", row["CDPRODUTO"]);
        p.set("DSOBSCANITE", row["DSOBSCANITE"]);
        p.set("CDSUPERVISOR", row["CDSUPERVISOR"]);
        p.set("VRPRECCOMVEN", row["VRPRECCOMVEN"]);
        p.set("VRDESCCOMVEN", row["VRDESCCOMVEN"]);
        p.set("VRACRCOMVEN", row["VRACRCOMVEN"]);
        execute(insert);
        log_line("Execute do acmInsItVendaDes");
      } catch (const std::exception& e) {  // guarded step: one bad given-up item is skipped
        log_line(std::string("Erro acmInsItVendaDes:") + e.what());
      }
    }
    db::Query& clear = statement("acmDelItComandaVenDes");
    ParameterLog p(clear);
    p.set("P_CDFILIAL", branch);
    p.set("P_CDCAIXA", request_.CDCAIXA);
    p.set("P_NRVENDAREST", request_.NRVENDAREST);
    execute(clear);
    log_line("Execute do acmDelItComandaVenDes");
  } catch (const std::exception& e) {  // guarded step: given-up items never stop a sale
    log_line("Exception salva Venda - tabela ItVendaDes");
    log_line(e.what());
  }
}

}  // namespace zel::sales
