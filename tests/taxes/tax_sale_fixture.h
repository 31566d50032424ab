/*
 * Seeds, straight into the tables, the branch, store, products, reform rules, taxes, base rules,
 * sales and items that one tax adjustment of a sale reads, and reads an item's tax row back for
 * checking. Calls chain on the returned fixture: branch() and product() come first, then sale()
 * opens a sale that each later item() joins. item() looks up the product's rates in products_ and
 * writes every column the adjustment may set with the kUntouched marks, so a test can tell a
 * written value from a skipped one. The counters sales_ and items_ number the sales and their
 * items; sale_ is the sale that item() and tax_row() work on.
 */
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/rounding.h"
#include "core/text.h"
#include "core/variant.h"
#include "db/connection.h"

namespace zel::testing_taxes {

// A branch of its own ("0090", store "01", register "001") so the rows never meet the demo data.
inline constexpr const char* kBranch = "0090";
inline constexpr const char* kStore = "01";
inline constexpr const char* kRegister = "001";
// The operation kind of the branch's sales, which base rules by operation kind are keyed on.
inline constexpr const char* kOperationKind = "OP1";
// The ICMS tax every item is recorded with, and its NF-e CFOP "5102" (characters 2 to 5: "102").
inline constexpr const char* kIcmsTax = "T18";

// A product with its fiscal rates at the branch.
struct Product {
  // The key product() files the product under in products_, which item() uses to find its rates.
  std::string code{};
  // Written to the branch rates row (VRPEALIMPFIS) and copied into each item's tax row
  // (VRPEALPRODIT).
  double icms_rate = 18;
  std::string tax_kind = "T";  // "S": a service taxed by ISS
  double reduction = 0;
  // Goes to the rates row's CDCSTICMS and to the tax row's CDCSTPRODI; "00" is also the CST the
  // base rules are written with.
  std::string situation = "00";
  // Kept as text and written as text into VRALIQPIS and VRALIQCOFINS.
  std::string pis = "1.65";
  std::string cofins = "7.6";
  double fcp = 0;
  double relieved = 0;
  double effective = 0;
  double effective_reduction = 0;
  double iss = 0;
  double presumed_credit = 0;
  Variant natureza = Variant::null();  // CDNATUREC
  std::string reform_rule{};             // CDREGRAFISPDV; empty: none
};

// One sale item. quantity, unit, complement, surcharge and discount go to the ITEMVENDA columns
// QTPRODVEND, VRUNITVEND, VRUNITVENDCL, VRACRITVEND and VRDESITVEND.
struct Item {
  std::string product{};
  double quantity = 1;
  double unit = 0;
  double complement = 0;
  double surcharge = 0;
  double discount = 0;
  std::string cfop = "5102";  // the tax row's CFOP; base rules match its characters 2 to 5
  // When false, only the ITEMVENDA row is written, and tax_row() then returns an empty map for
  // that item.
  bool with_tax_row = true;
};

// Written as they stand into the branch's PARAVEND row. Each field is named after its column.
struct BranchSettings {
  std::string IDCOMPPISCOFINS = "N";
  std::string IDUTLINTFACELE = "N";
  std::string IDINTBOLETCHILE{};
  std::string IDADESAOREFTRIB = "N";
};

// Written as they stand into the store's LOJA row by branch().
struct StoreFees {
  std::string IDTRATTAXASERV = "N";
  std::string CDPRODTAXASERV{};
  std::string CDPRODTXEXCEDE{};
  std::string IDTRATTAXAENTR = "N";
  std::string CDPRODTAXAENTR{};
};

// The reform rule of a product.
struct ReformRuleRow {
  std::string code{};
  // Each rate sits next to its reduction percentage and goes to the matching VRALIQ… and
  // VRPERCRED… column of REGRAFISPDV.
  double ibs_uf = 0, ibs_uf_reduction = 0;
  double ibs_mun = 0, ibs_mun_reduction = 0;
  double cbs = 0, cbs_reduction = 0;
  double is = 0, special_is = 0;
};

// What the tax row of an item holds before the adjustment: every column the adjustment writes
// starts at this mark, so a column it leaves alone is seen as such.
inline constexpr double kUntouched = -1;
// The starting value of the tax row's text columns (CDNATUREC and the reform CST and class codes).
inline constexpr const char* kUntouchedText = "untouched";
// The columns of the tax row the adjustment writes: the item's, then the reform's.
std::span<const char* const> item_columns();
std::span<const char* const> reform_columns();

// Seeds the rows one adjustment reads, straight into the tables. Header-only: the benchmark
// seeds its sales with it too.
class TaxSaleFixture {
 public:
  // Only a reference is kept, so the connection must outlive the fixture.
  explicit TaxSaleFixture(db::Connection& db) : db_(db) {}

  TaxSaleFixture& branch(const BranchSettings& settings = {}, const StoreFees& fees = {});
  TaxSaleFixture& product(const Product& product);
  TaxSaleFixture& reform_rule(const ReformRuleRow& rule);
  // Starts the next sale ("0000000001", "0000000002", …): its document kind and state.
  TaxSaleFixture& sale(const std::string& IDTPEMISVEND, const std::string& SGESTADO = "SP");
  // Items of the current sale, numbered "001", "002", … in the order added.
  TaxSaleFixture& item(const Item& item);
  // Empty until the first sale() call.
  const std::string& current_sale() const { return sale_; }
  // A tax of the NF-e code given (PIS "50", COFINS "60"); a null code takes the tax's own.
  TaxSaleFixture& tax(const std::string& CDIMPOSTO, const Variant& CDIMPOSTONFE);
  // A base rule that deducts the ICMS from the base of the tax `tax`, for the CFOP characters
  // 2 to 5 given: by operation kind, or general.
  TaxSaleFixture& operation_base_rule(const std::string& tax, const std::string& cfop = "102",
                                      const std::string& operation_kind = kOperationKind);
  TaxSaleFixture& general_base_rule(const std::string& tax, const std::string& cfop = "102");

  // The tax row of an item of the current sale, column name → value; empty without a row.
  std::map<std::string, Variant> tax_row(const std::string& NRSEQUITVEND);

  // Inserts one row whose columns are the value names, in their given order, and binds each value
  // to a named parameter.
  void insert(const std::string& table, const std::vector<db::NamedValue>& values);

 private:
  db::Connection& db_;
  // Rates of each product seeded so far, read by item() to fill the tax row.
  std::map<std::string, Product> products_;
  // Sales started so far; sale() increments it before use, so the first sale is number 1.
  int sales_ = 0;
  std::string sale_;
  // Items added to the current sale; sale() resets it to 0.
  int items_ = 0;
};

// With values {{"A", x}, {"B", y}} the statement is "INSERT INTO T (A, B) VALUES (:A, :B)". Table
// and column names go into the text, and only the values are bound.
inline void TaxSaleFixture::insert(const std::string& table,
                                   const std::vector<db::NamedValue>& values) {
  std::string columns, parameters;
  for (const db::NamedValue& v : values) {
    // The separator is added only once a name is already present, so the lists have no leading
    // comma.
    columns += (columns.empty() ? "" : ", ") + v.name;
    parameters += (parameters.empty() ? ":" : ", :") + v.name;
  }
  db_.execute("INSERT INTO " + table + " (" + columns + ") VALUES (" + parameters + ")", values);
}

inline TaxSaleFixture& TaxSaleFixture::branch(const BranchSettings& s, const StoreFees& fees) {
  // The branch, its sales parameters and its store must be seeded before any sale refers to them.
  insert("FILIAL", {{"CDFILIAL", kBranch},
                    {"NMFILIAL", "Filial de impostos"},
                    {"NRINSJURFILI", "12345678000190"}});
  insert("PARAVEND", {{"CDFILIAL", kBranch},
                      {"IDCOMPPISCOFINS", s.IDCOMPPISCOFINS},
                      {"CDTPOPERCNTREC", kOperationKind},
                      {"IDUTLINTFACELE", s.IDUTLINTFACELE},
                      {"IDINTBOLETCHILE", s.IDINTBOLETCHILE},
                      {"IDADESAOREFTRIB", s.IDADESAOREFTRIB}});
  insert("LOJA", {{"CDFILIAL", kBranch},
                  {"CDLOJA", kStore},
                  {"NMLOJA", "Loja"},
                  {"IDTRATTAXASERV", fees.IDTRATTAXASERV},
                  {"CDPRODTAXASERV", fees.CDPRODTAXASERV},
                  {"CDPRODTXEXCEDE", fees.CDPRODTXEXCEDE},
                  {"IDTRATTAXAENTR", fees.IDTRATTAXAENTR},
                  {"CDPRODTAXAENTR", fees.CDPRODTAXAENTR}});
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::product(const Product& p) {
  // The map entry is written before the rows, and a second product with the same code replaces the
  // earlier entry.
  products_[p.code] = p;
  insert("PRODUTO", {{"CDPRODUTO", p.code},
                     {"NMPRODUTO", "Produto " + p.code},
                     {"SGUNIDADE", "UN"},
                     {"CDREGRAFISPDV", p.reform_rule.empty() ? Variant::null() : p.reform_rule}});
  insert("ALIQIMPFIS", {{"CDFILIAL", kBranch},
                        {"CDPRODUTO", p.code},
                        {"CDIMPOSTO", kIcmsTax},
                        {"VRPEALIMPFIS", p.icms_rate},
                        {"IDTPIMPOSFIS", p.tax_kind},
                        {"CDCSTICMS", p.situation},
                        {"CDCSTPISCOF", "01"},
                        {"CDCFOPPFIS", "5102"},
                        {"VRALIQPIS", p.pis},
                        {"VRALIQCOFINS", p.cofins},
                        {"VRPERCREDUCAO", p.reduction},
                        {"VRPEALIMPFISEF", p.effective},
                        {"VRPERCREDUCAOEF", p.effective_reduction},
                        {"VRALIQFCP", p.fcp},
                        {"VRALIQICMSDES", p.relieved},
                        {"CDNATUREC", p.natureza},
                        {"VRALIQISS", p.iss},
                        {"VRALIQCREDPRES", p.presumed_credit}});
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::reform_rule(const ReformRuleRow& r) {
  // The CST and classification codes are fixed, so only the rates and reductions differ between
  // rules.
  insert("REGRAFISPDV", {{"CDREGRAFISPDV", r.code},
                         {"CDCSTIBSCBS", "000"},
                         {"CDCLATRIBIBSCBS", "000001"},
                         {"VRALIQIBSUF", r.ibs_uf},
                         {"VRPERCREDIBSUF", r.ibs_uf_reduction},
                         {"VRALIQIBSMUN", r.ibs_mun},
                         {"VRPERCREDIBSMUN", r.ibs_mun_reduction},
                         {"VRALIQCBS", r.cbs},
                         {"VRPERCREDCBS", r.cbs_reduction},
                         {"CDCSTIS", "00"},
                         {"CDCLATRIBIS", "000001"},
                         {"VRALIQIS", r.is},
                         {"VRALIQESPIS", r.special_is}});
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::sale(const std::string& kind, const std::string& state) {
  // Padded to ten characters: the third call makes sale_ the padded form of "3".
  sale_ = Ajusta(std::to_string(++sales_), 10);
  // Each sale's items are numbered from "001" again.
  items_ = 0;
  insert("VENDA", {{"CDFILIAL", kBranch},
                   {"CDCAIXA", kRegister},
                   {"NRSEQVENDA", sale_},
                   {"CDLOJA", kStore},
                   {"IDSITUVENDA", "O"},
                   {"IDTPEMISVEND", kind},
                   {"SGESTADO", state}});
  return *this;
}

namespace detail {

// item() appends these columns, and then the reform ones, after its fixed columns. item_columns()
// and reform_columns() expose these same arrays, so tests check exactly what was seeded.
inline constexpr const char* kItemColumns[] = {
    "VRIMPOPRODIT",   "VRBASECALCICMS", "VRBASECALCREDUZ", "VRIMPOPRODREDUZ", "VRBCREDUZICMS",
    "VRIMPPIS",       "VRIMPCOFINS",    "VRBCPISCOFINS",   "VRALIQFCP",       "VRIMPICMSFCP",
    "VRIMPICMSDES",   "VRPEALEFPRODIT", "VRIMPOEFPRODIT",  "VRBCREDUZEFICMS", "VRPRBCREDUEFICMS",
    "VRALIQICMSDES",  "VRIMPICMBPIS",   "VRIMPICMBCOFINS", "VRALIQISS",       "VRIMPISS",
    "VRALIQCREDPRES", "VRIMPCREDPRES"};
inline constexpr const char* kReformColumns[] = {
    "VRBASECALCIC",    "VRPERIBSUF",   "VRIMPIBSUF",  "VRPERIBSUFREDU",  "VRIMPIBSUFREDU",
    "VRALIQEFEIBSUF",  "VRPERIBSMUN",  "VRIMPIBSMUN", "VRPERIBSMUNREDU", "VRIMPIBSMUNREDU",
    "VRALIQEFEIBSMUN", "VRPERCBS",     "VRIMPCBS",    "VRPERCBSREDU",    "VRIMPCBSREDU",
    "VRALIQEFECBS",    "VRBASECALCIS", "VRPERIS",     "VRPERISESP",      "VRIMPIS"};

}  // namespace detail

// A view over the static array: nothing is copied and it stays valid for the whole run.
inline std::span<const char* const> item_columns() {
  return detail::kItemColumns;
}
inline std::span<const char* const> reform_columns() {
  return detail::kReformColumns;
}

inline TaxSaleFixture& TaxSaleFixture::tax(const std::string& code, const Variant& nfe) {
  // A null nfe code is inserted as NULL in CDIMPOSTONFE.
  insert("IMPOSTO", {{"CDIMPOSTO", code}, {"NMIMPOSTO", "Imposto " + code}, {"CDIMPOSTONFE", nfe}});
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::item(const Item& it) {
  // at() throws std::out_of_range for a code product() never seeded.
  const Product& p = products_.at(it.product);
  // Three characters wide and counted per sale; the second item of a sale is the padded "2".
  const std::string seq = Ajusta(std::to_string(++items_), 3);
  insert("ITEMVENDA", {{"CDFILIAL", kBranch},
                       {"CDLOJA", kStore},
                       {"CDCAIXA", kRegister},
                       {"NRSEQVENDA", sale_},
                       {"NRSEQUITVEND", seq},
                       {"CDPRODUTO", it.product},
                       {"QTPRODVEND", it.quantity},
                       {"VRUNITVEND", it.unit},
                       {"VRUNITVENDCL", it.complement},
                       {"VRACRITVEND", it.surcharge},
                       {"VRDESITVEND", it.discount}});
  if (!it.with_tax_row) return *this;
  std::vector<db::NamedValue> row = {{"CDFILIAL", kBranch},
                                     {"CDCAIXA", kRegister},
                                     {"NRSEQVENDA", sale_},
                                     {"NRSEQUITVEND", seq},
                                     {"NRSEQITIMPOS", "001"},
                                     {"CDIMPOSTO", kIcmsTax},
                                     {"VRPEALPRODIT", p.icms_rate},
                                     {"CDCSTPRODI", p.situation},
                                     {"CDCFOPPROD", it.cfop},
                                     {"VRPRBCREDUICMS", 77.0},
                                     {"CDNATUREC", kUntouchedText},
                                     {"CDCSTIC", kUntouchedText},
                                     {"CDCLASTRIBIC", kUntouchedText},
                                     {"CDCSTIS", kUntouchedText},
                                     {"CDCLASTRIBIS", kUntouchedText}};
  // Each adjustment column starts at -1, so a test that still reads -1 in VRIMPISS, for instance,
  // knows the adjustment left that column alone.
  for (const char* column : detail::kItemColumns) row.push_back({column, kUntouched});
  for (const char* column : detail::kReformColumns) row.push_back({column, kUntouched});
  insert("ITVENDAIMPOS", row);
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::operation_base_rule(const std::string& tax,
                                                           const std::string& cfop,
                                                           const std::string& operation_kind) {
  // The rule applies to exits ("S") with CST "00" and treatment "D", and it names the ICMS tax as
  // the one taken into the base.
  insert("BASECALCTPOPER", {{"CDTIPOOPER", operation_kind},
                            {"CDIMPOSTO", tax},
                            {"CDIMPOBCALC", kIcmsTax},
                            {"IDENTRSAIDOP", "S"},
                            {"IDTRATIMPOBCTPOP", "D"},
                            {"CDCFOPIMPOTPOP", cfop},
                            {"CDCSTIMPOTPOP", "00"}});
  return *this;
}

inline TaxSaleFixture& TaxSaleFixture::general_base_rule(const std::string& tax,
                                                         const std::string& cfop) {
  // Unlike the rule by operation kind, it carries neither an operation kind nor an entry/exit
  // flag.
  insert("BASECALC", {{"CDIMPOSTO", tax},
                      {"CDIMPOBCALC", kIcmsTax},
                      {"IDTRATIMPOBC", "D"},
                      {"CDCFOPIMPO", cfop},
                      {"CDCSTIMPO", "00"}});
  return *this;
}

inline std::map<std::string, Variant> TaxSaleFixture::tax_row(const std::string& seq) {
  // Keyed by the current sale_, so only items of the most recent sale can be read back.
  const db::RowSet rows = db_.query(
      "SELECT * FROM ITVENDAIMPOS WHERE CDFILIAL = :B AND CDCAIXA = :C AND NRSEQVENDA = :S "
      "AND NRSEQUITVEND = :I",
      {{"B", kBranch}, {"C", kRegister}, {"S", sale_}, {"I", seq}});
  std::map<std::string, Variant> row;
  // An item added without a tax row, or an unknown sequence, gives an empty map.
  if (rows.rows.empty()) return row;
  for (size_t i = 0; i < rows.columns.size(); ++i) {
    // Names are upper-cased, so tests can look columns up in upper case whatever case the engine
    // reports.
    row[UpperCase(rows.columns[i])] = rows.rows[0][i];
  }
  return row;
}

}  // namespace zel::testing_taxes
