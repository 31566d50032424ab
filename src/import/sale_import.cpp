// Sale import: a sale read by the host from a fiscal printer's file, recorded as a sale.
#include "import/sale_import.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/formats.h"
#include "core/messages.h"
#include "core/rounding.h"
#include "core/text.h"
#include "dataset/client_data_set.h"
#include "module/daily_logs.h"
#include "module/funcoes_geral.h"
#include "module/proximo_codigo.h"
#include "sales/sale_lookups.h"

namespace zel {
namespace {

// The sale-log line and the host message of an import that recorded nothing; the cause follows.
constexpr const char* kNotImported = "Venda do arquivo não importada: ";

// What every item row and every payment row must carry. An import that lacks one of them is
// refused before anything is written, instead of failing half-way through the rows.
const std::vector<std::string> kItemColumns = {
    "CDFILIAL",     "CDCAIXA",      "CDEMPRESA",      "IDSITUVENDA",   "DTABERTUR",
    "NRCUPOMFIS",   "CDOPERADOR",   "CDLOJA",         "NRCONTCUPOMFISC", "IDPRODIMPFIS",
    "NRSEQUITVENDA", "QTPRODCOMVEN", "VRPRECCOMVEN",  "VRUNITVENDCL",  "CDPRODUTO",
    "CDPRODPROMOCAO", "CDORDALIQIMPR", "VRPEALIMPFIS", "NRSEQ"};
const std::vector<std::string> kPaymentColumns = {"CDFILIAL", "IDTIPOMOVIVE", "VRMOVIVEND",
                                                  "CDTIPORECE"};

constexpr size_t kValueCount = 10;

// The working values of one import.
class SaleImport {
 public:
  explicit SaleImport(TrdmFuncoesGeral& module) : module_(module) {}

  bool run(const Variant& values);

 private:
  void read_input(const Variant& values);
  void check_input();
  void take_sale_number();
  void read_branch_parameters();
  void write_header();
  void write_items();
  void write_sold_item(const std::string& fiscal_order);
  void write_tax_row(const std::string& item_sequence, double quantity, double price);
  void write_cancelled_item(const std::string& sequence, const std::string& fiscal_order);
  void write_payments();
  void report_failure(const std::string& cause);

  void run_command(db::Query& command) { command.execute(module_.adcFuncoesGerais()); }
  static bool has_rows(const ClientDataSet& rows) { return rows.Active() && !rows.IsEmpty(); }

  // Values of the current row.
  Variant value(ClientDataSet& rows, const std::string& column) {
    return rows.FieldByName(column).Value();
  }
  std::string text(ClientDataSet& rows, const std::string& column) {
    return value(rows, column).as_string();
  }
  // A number of the current row; one that does not convert names its column and row.
  double number(ClientDataSet& rows, const std::string& column);
  DateTime date_time(const Variant& v, const std::string& what);

  TrdmFuncoesGeral& module_;
  ClientDataSet items_;     // cdsVendaArq
  ClientDataSet payments_;  // cdsMovCaixaArq
  std::string cash_register_;
  std::string printer_serial_;
  std::string printer_model_;
  std::string printer_make_;
  std::string printer_number_;
  DateTime entry_date_;
  std::string sale_origin_;

  // The sale key and the opening of the register's turn, from the first item row.
  std::string branch_;
  DateTime opening_;
  std::string sale_number_;
  std::string customer_;     // adqParaVend.CDCLIENTE
  std::string cost_centre_;  // adqParaVend.CDCCUSCLIE
  std::optional<TdtmZelProxCodigo> numbering_;
  bool in_transaction_ = false;  // the import has started (or joined) the transaction
};

double SaleImport::number(ClientDataSet& rows, const std::string& column) {
  try {
    return value(rows, column).as_float();
  } catch (const ConversionError& e) {
    throw ConversionError(column + " (row " + std::to_string(rows.RecNo()) + "): " + e.what());
  }
}

DateTime SaleImport::date_time(const Variant& v, const std::string& what) {
  // A missing date would be written as 30/12/1899 and the sale would be lost to every report.
  if (v.is_empty() || EmptyString(v.as_string())) throw ConversionError(what + ": no date");
  try {
    return v.as_date_time();
  } catch (const ConversionError& e) {
    throw ConversionError(what + ": " + e.what());
  }
}

bool SaleImport::run(const Variant& values) {
  // Not being able to reach the database is the host's to hear, as for every operation.
  module_.adcFuncoesGerais();
  try {
    read_input(values);
    if (!has_rows(items_)) return true;
    check_input();
    take_sale_number();
    read_branch_parameters();
    module_.StartTrans();
    in_transaction_ = true;
    write_header();
    write_items();
    CalcVrTotVenda(module_, branch_, cash_register_, sale_number_);
    write_payments();
    module_.CommitTrans();
    return true;
  } catch (const std::exception& e) {
    // The import's boundary: the sale is recorded whole or not at all, and the host hears which.
    // Input refused before the transaction leaves alone whatever transaction the caller holds.
    if (in_transaction_) module_.RollbackTrans();
    report_failure(e.what());
    return false;
  }
}

void SaleImport::read_input(const Variant& values) {
  if (!values.is_array() || values.as_array().items.size() < kValueCount) {
    throw Error("expected an array of " + std::to_string(kValueCount) + " values, got " +
                values.describe());
  }
  const VariantArray& v = values.as_array();
  auto at = [&v](size_t index) -> const Variant& { return v.items[index]; };
  try {
    items_.SetData(at(0));
  } catch (const Error& e) {
    throw Error(std::string("item rows: ") + e.what());
  }
  try {
    payments_.SetData(at(1));
  } catch (const Error& e) {
    throw Error(std::string("payment rows: ") + e.what());
  }
  cash_register_ = at(2).as_string();
  printer_serial_ = at(4).as_string();
  printer_model_ = at(5).as_string();
  printer_make_ = at(6).as_string();
  printer_number_ = at(7).as_string();
  entry_date_ = date_time(at(8), "DTENTRVENDA");
  sale_origin_ = at(9).as_string();
}

void SaleImport::check_input() {
  for (const std::string& column : kItemColumns) {
    if (items_.FindField(column) == nullptr) throw FieldNotFoundError(column);
  }
  if (has_rows(payments_)) {
    for (const std::string& column : kPaymentColumns) {
      if (payments_.FindField(column) == nullptr) throw FieldNotFoundError(column);
    }
  }
  items_.First();
  branch_ = text(items_, "CDFILIAL");
  opening_ = date_time(value(items_, "DTABERTUR"), "DTABERTUR");

  // Header, items, tax rows, cancelled items, total and movements are one sale only when they
  // share its key: the cancelled items and the total are written under the register given
  // apart, everything else under the rows' own branch and register.
  if (cash_register_ != text(items_, "CDCAIXA")) {
    throw Error("the cash register '" + cash_register_ + "' is not the item rows' register '" +
                text(items_, "CDCAIXA") + "'");
  }
  for (items_.First(); !items_.Eof(); items_.Next()) {
    if (text(items_, "CDFILIAL") != branch_ || text(items_, "CDCAIXA") != cash_register_) {
      throw Error("item row " + std::to_string(items_.RecNo()) + " belongs to branch '" +
                  text(items_, "CDFILIAL") + "', register '" + text(items_, "CDCAIXA") + "'");
    }
  }
  if (has_rows(payments_)) {
    for (payments_.First(); !payments_.Eof(); payments_.Next()) {
      if (text(payments_, "CDFILIAL") != branch_) {
        throw Error("payment row " + std::to_string(payments_.RecNo()) +
                    " belongs to branch '" + text(payments_, "CDFILIAL") + "'");
      }
    }
  }
  items_.First();

  db::Query& registers = module_.statement("adqCaixaFilial");
  registers.set_param("P_CDFILIAL", branch_);
  registers.set_param("P_CDCAIXA", cash_register_);
  module_.OpenADOQuery(registers);
  const bool known = !registers.eof();
  registers.close();
  if (!known) {
    throw Error("the cash register '" + cash_register_ + "' is not a register of branch '" +
                branch_ + "'");
  }
}

void SaleImport::take_sale_number() {
  numbering_.emplace(module_);
  try {
    sale_number_ = numbering_->PrxPedidoVenda(branch_, cash_register_, 1, "SRV");
  } catch (const std::exception& e) {
    throw Error(std::string("no sale number: ") + e.what());
  }
  // A sale without a number would be written under an empty key that no front end can find.
  if (EmptyString(sale_number_)) throw Error("no sale number");
}

void SaleImport::read_branch_parameters() {
  db::Query& parameters = module_.statement("adqParaVend");
  parameters.set_param("P_CDFILIAL", branch_);
  module_.OpenADOQuery(parameters);
  if (!parameters.eof()) {
    customer_ = parameters.as_string("CDCLIENTE");
    cost_centre_ = parameters.as_string("CDCCUSCLIE");
  }
  parameters.close();
}

void SaleImport::write_header() {
  const DateTime now = DateTime::now().whole_seconds();
  db::Query& insert = module_.statement("acmCriaVendaArq");
  items_.First();
  insert.set_param("P_CDFILIAL", branch_);
  insert.set_param("P_CDCAIXA", text(items_, "CDCAIXA"));
  insert.set_param("P_NRSEQVENDA", sale_number_);
  insert.set_param("P_NRSEQVENDAMSDE", sale_number_);
  insert.set_param("P_CDCLIENTE", customer_);
  insert.set_param("P_CDCCUSCLIE", cost_centre_);
  insert.set_param("P_CDCONSUMIDOR", Variant::null());
  insert.set_param("P_CDVENDEDOR", "");
  insert.set_param("P_CDEMPRESA", text(items_, "CDEMPRESA"));
  insert.set_param("P_DTVENDA", now);
  insert.set_param("P_DTENTRVENDA", entry_date_);
  insert.set_param("P_IDSITUVENDA", text(items_, "IDSITUVENDA"));
  insert.set_param("P_VRDESCVENDA", "0");
  insert.set_param("P_CDFILIALTUR", branch_);
  insert.set_param("P_CDCAIXATUR", cash_register_);
  insert.set_param("P_DTABERTUR", opening_);
  insert.set_param("P_DTFECHAVENDA", now);
  insert.set_param("P_NRCUPOMFIS", text(items_, "NRCUPOMFIS"));
  insert.set_param("P_CDOPERADOR", text(items_, "CDOPERADOR"));
  insert.set_param("P_CDLOJA", text(items_, "CDLOJA"));
  insert.set_param("P_IDTIPOVENDA", "D");
  insert.set_param("P_IDTPFORPGVEN", "V");
  insert.set_param("P_IDVENDEBCONS", "N");
  insert.set_param("P_NRMESA", "");
  insert.set_param("P_NRVENDAEXT", "");
  insert.set_param("P_VRTXSEVENDA", 0.0);
  insert.set_param("P_NRCONTCUPOMFISC", text(items_, "NRCONTCUPOMFISC"));
  insert.set_param("P_NRSERIEIMPVND", printer_serial_);
  insert.set_param("P_DSMODELOECFVE", printer_model_);
  insert.set_param("P_DSMARCAECFVE", printer_make_);
  insert.set_param("P_NRECFCUPOMVE", printer_number_);
  insert.set_param("P_DSOBSCANCUP", "");
  insert.set_param("P_CDGRPOCORCANCUP", "");
  insert.set_param("P_NRPESMESAVENDA", "1");
  insert.set_param("P_CDPREFINTGCOLVEN", "");
  insert.set_param("P_CDSUPERVISOR", "");
  insert.set_param("P_IDORIGEMVENDA", sale_origin_);
  insert.set_param("P_IDTPEMISVEND", "E");
  insert.set_param("P_IDTPAMBNFCE", "");
  insert.set_param("P_IDSTATUSNFCE", "");
  run_command(insert);
}

void SaleImport::write_items() {
  // The printer's own order of the item in the coupon; a row without one takes the first place.
  const std::string fallback_counter = "001";
  std::string cancelled_counter = "000";
  for (items_.First(); !items_.Eof(); items_.Next()) {
    const std::string sequence = Trim(text(items_, "NRSEQ"));
    const std::string fiscal_order = Ajusta(sequence.empty() ? fallback_counter : sequence, 5);
    const std::string kind = text(items_, "IDPRODIMPFIS");
    if (kind == "S") {
      write_sold_item(fiscal_order);
    } else if (kind == "C") {
      cancelled_counter = Ajusta(std::to_string(StrToInt(cancelled_counter) + 1), 3);
      write_cancelled_item(cancelled_counter, fiscal_order);
    }
  }
}

void SaleImport::write_sold_item(const std::string& fiscal_order) {
  const std::string item_sequence = text(items_, "NRSEQUITVENDA");
  const double quantity = number(items_, "QTPRODCOMVEN");
  const double price = number(items_, "VRPRECCOMVEN");
  db::Query& insert = module_.statement("acmCriaItemVendaArq");
  insert.set_param("P_CDFILIAL", text(items_, "CDFILIAL"));
  insert.set_param("P_CDLOJA", text(items_, "CDLOJA"));
  insert.set_param("P_CDCAIXA", text(items_, "CDCAIXA"));
  insert.set_param("P_NRSEQVENDA", sale_number_);
  insert.set_param("P_NRSEQUITVEND", item_sequence);
  insert.set_param("P_QTPRODVEND", quantity);
  insert.set_param("P_VRUNITVEND", price);
  insert.set_param("P_VRUNITVENDCL", number(items_, "VRUNITVENDCL"));
  insert.set_param("P_CDPRODUTO", text(items_, "CDPRODUTO"));
  insert.set_param("P_CDPRODPROMOCAO", text(items_, "CDPRODPROMOCAO"));
  insert.set_param("P_VRDESITVEND", 0.0);
  insert.set_param("P_VRACRITVEND", 0.0);
  insert.set_param("P_CDORDALIQIMPR", text(items_, "CDORDALIQIMPR"));
  insert.set_param("P_VRALIQIMPR", Trunc2(number(items_, "VRPEALIMPFIS")));
  insert.set_param("P_NRORDITCUPFIS", fiscal_order);
  run_command(insert);
  write_tax_row(item_sequence, quantity, price);
}

void SaleImport::write_tax_row(const std::string& item_sequence, double quantity, double price) {
  db::Query& rates = module_.statement("adqAliqImpFis");
  rates.set_param("P_CDFILIAL", branch_);
  rates.set_param("P_CDPRODUTO", text(items_, "CDPRODUTO"));
  module_.OpenADOQuery(rates);
  // A product without a rate at the branch still gets its row, with no tax and nothing to pay.
  const bool found = !rates.eof();
  const double rate = found ? rates.as_float("VRPEALIMPFIS") : 0.0;
  const std::string tax = found ? rates.as_string("CDIMPOSTO") : std::string();
  const std::string tax_code = found ? rates.as_string("CDINTIMPOSTO") : std::string();
  rates.close();

  db::Query& insert = module_.statement("acmGravaImpostoArq");
  insert.set_param("P_CDFILIAL", text(items_, "CDFILIAL"));
  insert.set_param("P_CDCAIXA", text(items_, "CDCAIXA"));
  insert.set_param("P_NRSEQVENDA", sale_number_);
  insert.set_param("P_NRSEQUITVEND", item_sequence);
  insert.set_param("P_NRSEQITIMPOS", "001");
  insert.set_param("P_CDIMPOSTO", tax);
  insert.set_param("P_VRPEALPRODIT", rate);
  // The amount keeps its decimals; only the binary noise of the product goes, so 3 x 0.35 at
  // 18 % is written as 0.189 and not as 0.18899999999999997.
  insert.set_param("P_VRIMPOPRODIT", ExactDecimal(quantity * price / 100 * rate));
  insert.set_param("P_CDIMPOSTOEX", tax_code);
  run_command(insert);
}

void SaleImport::write_cancelled_item(const std::string& sequence,
                                      const std::string& fiscal_order) {
  db::Query& insert = module_.statement("acmItemCanceladoArq");
  insert.set_param("P_CDFILIAL", text(items_, "CDFILIAL"));
  insert.set_param("P_CDCAIXA", cash_register_);
  insert.set_param("P_NRSEQVENDA", sale_number_);
  insert.set_param("P_NRSEQITVENDC", sequence);
  insert.set_param("P_QTPRODVENDC", number(items_, "QTPRODCOMVEN"));
  insert.set_param("P_VRUNITVENDC", number(items_, "VRPRECCOMVEN"));
  insert.set_param("P_VRUNITVENCLC", 0.0);
  insert.set_param("P_CDPRODUTO", text(items_, "CDPRODUTO"));
  insert.set_param("P_CDORDALIQIMPRIC", text(items_, "CDORDALIQIMPR"));
  insert.set_param("P_VRALIQIMPRIC", Trunc2(number(items_, "VRPEALIMPFIS")));
  insert.set_param("P_NRORDITCUPFISCA", fiscal_order);
  run_command(insert);
}

void SaleImport::write_payments() {
  if (!has_rows(payments_)) return;
  std::string movement =
      numbering_->PrxMovCaixa(branch_, cash_register_, opening_, payments_.RecordCount());
  const DateTime now = DateTime::now().whole_seconds();
  items_.First();
  db::Query& insert = module_.statement("acmCriaMovCaixaArq");
  for (payments_.First(); !payments_.Eof(); payments_.Next()) {
    insert.set_param("P_CDFILIAL", text(payments_, "CDFILIAL"));
    insert.set_param("P_CDCAIXA", text(items_, "CDCAIXA"));
    insert.set_param("P_DTABERCAIX", opening_);
    insert.set_param("P_NRSEQUMOVI", movement);
    insert.set_param("P_NRSEQUMOVIMSDE", movement);
    insert.set_param("P_IDTIPOMOVIVE", text(payments_, "IDTIPOMOVIVE"));
    insert.set_param("P_DSMOVIVEND", "Venda arquivo");
    insert.set_param("P_VRMOVIVEND", number(payments_, "VRMOVIVEND"));
    insert.set_param("P_NRSEQVENDA", sale_number_);
    insert.set_param("P_CDTIPORECE", text(payments_, "CDTIPORECE"));
    insert.set_param("P_DTHRINCMOV", now);
    insert.set_param("P_DTMOVIMCAIXA", opening_.date());
    for (const char* empty : {"P_CDAGECHEQVEN", "P_CDBANCHEQVEN", "P_CDCNTCHEQVEN",
                              "P_NRCHEQUEVEND", "P_NRCARTBANCO", "P_CDNSUHOSTTEF",
                              "P_NRSERCAIXADOCNF", "P_NRSEQCAIXADOCNF"}) {
      insert.set_param(empty, "");
    }
    insert.set_param("P_VRMOVIVEOUT", 0.0);
    insert.set_param("P_VRCOTINDOUT", 0.0);
    insert.set_param("P_DTDEPCHEQVEN", now);
    insert.set_param("P_QTPARCRECEB", 1.0);
    run_command(insert);
    movement = Ajusta(std::to_string(StrToInt(movement) + 1), 10);
  }
}

void SaleImport::report_failure(const std::string& cause) {
  const std::string text = kNotImported + cause;
  try {
    LogGeraVenda(text);
  } catch (const std::exception&) {  // guarded step: an unwritable log must not hide the answer
  }
  Mensagem(text, 3);
}

}  // namespace

bool IncluiVendaArq(TrdmFuncoesGeral& module, const Variant& values) {
  return SaleImport(module).run(values);
}

}  // namespace zel
