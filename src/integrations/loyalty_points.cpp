#include "integrations/loyalty_points.h"

#include <optional>

#include "core/formats.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"

namespace zel {
namespace {

// One ITFIDELIDADE row. Every parameter is set on every insert: the component keeps the values
// of the previous row otherwise.
struct LoyaltyRow {
  std::string branch;
  std::string item_number;
  std::string product;
  double quantity = 0;
  std::string customer;
  std::string consumer;
  std::string kind;
  std::string campaign;
  Variant points = Variant::null();  // no points on the movement
};

class PointsWriter {
 public:
  explicit PointsWriter(TrdmFuncoesGeral& module) : module_(module), sale_(module.current_sale) {}

  // The next item number of this call: "001", "002", ...
  std::string next_item_number() { return Ajusta(std::to_string(++running_number_), 3); }

  void insert(const LoyaltyRow& row) {
    db::Query& q = module_.statement("acmInsItFidelidade");
    q.set_param("P_CDFILIAL", row.branch);
    q.set_param("P_CDCAIXA", sale_.CDCAIXA);
    q.set_param("P_NRSEQVENDA", sale_.NRSEQVENDA);
    q.set_param("P_NRSEQUITVEND", row.item_number);
    // Read with the first row: a call that writes none does not depend on the sale's time.
    if (!sale_time_) sale_time_ = StrToDateTime(sale_.recording_time);
    q.set_param("P_DTVENDA", Variant(*sale_time_));
    q.set_param("P_CDPRODUTO", row.product);
    q.set_param("P_QTPRODVEND", Variant(row.quantity));
    q.set_param("P_CDCLIENTE", row.customer);
    q.set_param("P_CDCONSUMIDOR", row.consumer);
    q.set_param("P_IDTPOPERITFIDEL", row.kind);
    // Rows are written here only; the central server takes them up later.
    q.set_param("P_IDATUSERVIDOR", std::string("N"));
    q.set_param("P_CDCAMPANHA", row.campaign);
    q.set_param("P_VRPONTOBRINDE", row.points);
    q.execute(module_.adcFuncoesGerais());
  }

 private:
  TrdmFuncoesGeral& module_;
  const CurrentSale& sale_;
  std::optional<DateTime> sale_time_;
  int running_number_ = 0;
};

bool campaign_in_force(TrdmFuncoesGeral& module) {
  db::Query& q = module.statement("adqCampanha");
  q.set_param("P_CDFILIAL", module.current_sale.CDFILIAL);
  module.OpenADOQuery(q);
  const bool found = !q.eof();
  q.close();
  return found;
}

void write_redemptions(TrdmFuncoesGeral& module, PointsWriter& writer) {
  ClientDataSet* redemptions = module.datasets.cdsResgatePontos();
  if (redemptions == nullptr || !redemptions->Active()) return;
  for (redemptions->First(); !redemptions->Eof(); redemptions->Next()) {
    LoyaltyRow row;
    const bool voucher = redemptions->FieldByName("IDUTILVOUCHER").AsString() == "S";
    row.kind = voucher ? std::string("V") : std::string("R");
    row.item_number = writer.next_item_number();
    row.branch = redemptions->FieldByName("CDFILIAL").AsString();
    row.product = redemptions->FieldByName("CDPRODUTO").AsString();
    row.quantity = 1;
    row.customer = redemptions->FieldByName("CDCLIENTE").AsString();
    row.consumer = module.current_sale.CDCONSUMIDOR;
    row.campaign = redemptions->FieldByName("CDCAMPANHA").AsString();
    row.points = redemptions->FieldByName("VRPONTOBRINDE").Value();
    writer.insert(row);
  }
}

void write_sale_points(TrdmFuncoesGeral& module, PointsWriter& writer, const std::string& kind,
                       const std::string& campaign, const std::string& points) {
  ClientDataSet* items = module.datasets.cdsItensVenda();
  if (items == nullptr || !items->Active() || items->IsEmpty()) return;
  const CurrentSale& sale = module.current_sale;
  auto item_row = [&](const std::string& row_kind, const std::string& number, double quantity) {
    LoyaltyRow row;
    row.branch = items->FieldByName("CDFILIAL").AsString();
    row.product = items->FieldByName("CDPRODUTO").AsString();
    row.item_number = number;
    row.quantity = quantity;
    row.customer = sale.CDCLIENTE;
    row.consumer = sale.CDCONSUMIDOR;
    row.kind = row_kind;
    return row;
  };

  items->First();
  if (kind == "E" && !points.empty()) {
    LoyaltyRow row = item_row("E", "000", items->FieldByName("QTPRODCOMVEN").AsFloat());
    row.campaign = campaign;
    row.points = Variant(StrToFloat(points));
    writer.insert(row);
  }
  for (items->First(); !items->Eof(); items->Next()) {
    writer.insert(item_row("P", writer.next_item_number(),
                           items->FieldByName("QTPRODCOMVEN").AsFloat()));
  }
  if (kind == "D") {
    // The tab discount travels on every order row; the row the loop ended on is the last.
    items->Last();
    if (!items->FieldByName("VRDESCOMANDA").AsString().empty()) writer.insert(item_row("D", "999", 1));
  }
}

}  // namespace

double AtualizaPontuacao(TrdmFuncoesGeral& module, const std::string& kind,
                         const std::string& campaign, const std::string& points) {
  // The campaign is asked only where its answer counts: a redemption, or a sale without a
  // consumer, writes the same rows whatever it is. Its failure still propagates.
  const bool sale_points = kind != "R" && !module.current_sale.CDCONSUMIDOR.empty();
  const bool in_force = sale_points && campaign_in_force(module);
  // After the closing's commit no transaction is open and every insert would stand alone: a
  // failure half-way would leave the consumer with part of the sale's points. One sale's rows are
  // therefore written in a transaction of their own; a caller that holds one decides for them.
  const bool own_transaction = !module.InTransaction();
  try {
    if (own_transaction) module.StartTrans();
    PointsWriter writer(module);
    if (kind == "R") {
      write_redemptions(module, writer);
    } else if (sale_points && in_force) {
      write_sale_points(module, writer, kind, campaign, points);
    }
    if (own_transaction) module.CommitTrans();
  } catch (const std::exception& e) {  // guarded: the points never fail the sale they belong to
    const std::string message = "Pontuação de fidelidade da venda " +
                                module.current_sale.NRSEQVENDA + " não gravada: " + e.what();
    try {
      if (own_transaction) module.RollbackTrans();
      LogGeraVenda(message);
    } catch (const std::exception&) {  // guarded: the host still hears what was lost
    }
    Mensagem(message, 3);
  }
  return 0;
}

Variant getCampanha(TrdmFuncoesGeral& module, const std::string& branch) {
  Variant result = Variant::array(0, 1);
  db::Query& campaign = module.statement("adqCampanhaAtiva");
  campaign.set_param("P_CDFILIAL", branch);
  campaign.set_param("P_DATAHOJE", Variant(DateTime::today()));
  db::Query& general = module.statement("adqGerParamGeral");
  db::Query::open_together(module.adcFuncoesGerais(), {&campaign, &general});
  result[0] = Variant(campaign.eof() ? std::string() : campaign.as_string("CDCAMPANHA"));
  result[1] = Variant(general.eof() ? std::string() : general.as_string("CDURLFIDONLINE"));
  campaign.close();
  general.close();
  return result;
}

}  // namespace zel
