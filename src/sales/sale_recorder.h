#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/variant.h"
#include "db/query.h"
#include "sales/apportionment.h"
#include "sales/input_rows.h"
#include "sales/sale_numbering.h"
#include "sales/sale_request.h"
#include "sales/tax_row_values.h"

namespace zel {
class TrdmFuncoesGeral;
}

namespace zel::sales {

// Where a product sits in the branch's point-of-sale product group.
struct SubGroup {
  std::string group;        // CDGRUPPROD: the point-of-sale product group
  Variant sub_group;        // CDSUBGRPROD
  Variant branch;           // CDFILISUBGR: the branch whose tree holds it, "P" for the shared one
  bool shared_tree = false;
};

// The product's sub-group within a point-of-sale product group: the branch's own tree first, then
// the shared tree of branch "P". Call only with a group configured.
// With `cache`, a product asked for again is answered from it.
std::optional<SubGroup> look_up_sub_group(TrdmFuncoesGeral& module, const std::string& group,
                                          const std::string& branch, const std::string& product,
                                          db::ReadCache* cache = nullptr);

// The working values of one recording that the steps after the item loop read: the numbers
// taken, the sequences, the branch settings, the tab's discount and surcharge and how much of
// them the items took.
struct SaleWork {
  std::string sale_number;                // NRSEQVENDA, 10 characters
  std::string first_cash_movement;        // the first of one cash-movement number per payment row
  // NRCUPOMFIS of the header: the terminal's, or inferred from the printer's history; empty when
  // the sale has none.
  std::string coupon_number;
  std::string item_sequence = "000";      // NRSEQUITVEND of the last item written
  std::string tab_item_sequence = "000";  // NRSEQUITEM of the last ITHRCOMANDA row of a tab
  // Counters of the cancelled items, given-up items, promotions and gift vouchers.
  std::string cancelled_sequence = "000";
  std::string given_up_sequence = "000";
  std::string promotion_sequence = "000";
  std::string voucher_sequence = "000";

  std::string product_group_pdv;       // adqParaVend.CDGRPRODPDV, empty: no group classification
  // The branch's sale parameters (adqParaVend) as texts by upper-case column name; empty when the
  // branch has none.
  std::map<std::string, std::string> sale_parameters;
  std::string sale_parameter(const std::string& column) const {
    auto found = sale_parameters.find(column);
    return found == sale_parameters.end() ? std::string() : found->second;
  }
  std::string sat_equipment_kind;      // adqTipoSat.IDTPEQUSAT
  std::string consolidate_complement;  // adqDadosFilial.IDCONSUBDESFOL
  SpecialProducts special;
  int people = 1;

  SaleFigures figures;  // sale discount, service charge, sale surcharge, bases, complement total
  double discount_given = 0;
  double surcharge_given = 0;
  ItemShares last_shares;  // of the last item the loop wrote
  LargestItem largest;
};

// Records one closed order as a sale (setGeraVendas): numbers it, opens the transaction and
// writes the header, the items with their shares, extras and tax rows. The transaction is left
// open whatever happens; the caller commits or rolls back by the result, which is the 10-character
// sale number on success and the failure's message otherwise.
class SaleRecorder {
 public:
  SaleRecorder(TrdmFuncoesGeral& module, SaleRequest request, Variant& result);
  ~SaleRecorder();
  SaleRecorder(const SaleRecorder&) = delete;
  SaleRecorder& operator=(const SaleRecorder&) = delete;

  void run();
  const SaleWork& work() const { return work_; }

 private:
  // Request and set-up.
  void load_input();
  void number_sale();
  void open_setup_queries();
  void choose_payment_row();
  void record();

  // Header and coupon numbering.
  void write_header();
  std::optional<std::string> header_coupon_number();
  std::optional<std::string> header_coupon_counter();

  // Items and apportionment.
  void write_tab_item_hours();
  void read_sale_figures();
  void write_items();
  // Reads together, into reference_rows_, what the items ask one by one: every product's tax
  // data and sub-group, and the tabs of the visit's table junction.
  void read_ahead_for_items();
  void write_item(const Row& item, Apportioner& apportioner, const GroupSubtotals& subtotals);
  void bind_sub_group(class ParameterLog& params, const Row& item);
  // The product's sub-group within the point-of-sale product group: the branch's own tree first,
  // then the shared tree of branch "P". Call only with a product group configured.
  std::optional<SubGroup> find_sub_group(const std::string& branch, const std::string& product);
  void write_counter_item_hour(const Row& item);

  // Item extras.
  void write_coupon_use(const Row& item);
  void write_observations(const Row& item);
  void link_order_items();
  // The parameters of adqNrComandaMesa, the tabs of the visit's table junction.
  void bind_junction_tabs(db::Query& junction) const;
  void write_combined_promotion(const Row& item);
  void write_counter_components(const Row& item);
  void write_tab_components(const Row& item);
  void write_component_observations(const std::string& branch, const std::vector<size_t>& rows);

  // Item tax row.
  void write_tax_row(const Row& item, const ItemAmounts& amounts, const ItemShares& shares,
                     const db::Query& tax_lookup);

  // The steps after the item loop, in their order, each in a file of its own.
  // Private helpers of a step are declared in the step's block.
  void record_after_items();

  // Cancelled and given-up items (cancelled_items.cpp).
  void write_cancelled_items();
  void write_given_up_items();
  // The row cdsItensVenda is left on after the item loop: its last row in the loop's order.
  Row current_item_row() const;

  // Residue correction of the discount and surcharge shares (residue_correction.cpp).
  void correct_residues();
  // How a discount residue walks the items: once over one tax rate's items, over them again until
  // it is spent, or over the whole sale's items (largest first) with their tax rows following.
  enum class ResidueWalk { rate_once, rate_cycling, invoice_cycling };
  void correct_residues_per_rate();
  void correct_sale_residues();
  void correct_invoice_residues(bool discount_off, bool surcharge_off);
  void correct_printer_residues(bool discount_off, bool surcharge_off);
  // Answers the residue no item could take.
  double spread_discount_residue(double residue, ResidueWalk walk, const std::string& rate);
  // Opens a residue query on the sale's key (and the tax rate code).
  db::Query& open_residue_query(const std::string& name);
  db::Query& open_residue_query(const std::string& name, const std::string& rate);
  void write_residue_columns(const std::string& update, const struct ResidueItem& item);
  void update_item_tax(const struct ResidueItem& item, double icms_rate);
  // Moves past the rows of the store's special products.
  void skip_special_products(db::Query& rows) const;
  // The rows of cdsItensVenda in the order the set has after the item loop.
  std::vector<size_t> rows_after_loop() const;
  // The part of the sale surcharge the item rows are meant to carry.
  double surcharge_on_items_ = 0;

  // Sale totals and one cash movement per payment with its customer-account debit
  // (sale_totals.cpp); complement rows, consumer-statement entries and balances
  // (consumer_movements.cpp).
  void write_totals_and_cash();
  void write_consumer_movements();
  double header_service_charge_total() const;
  void write_cash_movement(const Row& payment, const std::string& movement);
  // The non-fiscal document of a payment, answering its printer serial and document number.
  std::pair<std::string, std::string> write_non_fiscal_document(const Row& payment,
                                                                const std::string& coupon);
  void write_account_debit(const Row& payment, const std::string& movement);
  void write_account_movement(const Row& payment, const std::string& consumer, double amount,
                              double balance_effect);
  void write_complement_rows();
  void write_ready_entries();
  void write_family_balances();
  void write_loyalty_debit();
  void write_statement_entry(const std::map<std::string, Variant>& values);
  Variant next_entry_number(const std::string& customer, const std::string& consumer,
                            const std::string& family);
  void evolve_from_first_entry(const std::string& customer, const std::string& consumer);
  std::string sale_operator() const;
  // The cash-movement number of the last account payment ("A"): the complement rows carry it.
  std::string account_movement_;

  // Promotions, gift vouchers and electronic-invoice data (invoice_data.cpp).
  void write_promotions_and_invoice();
  void write_promotions();
  void write_gift_vouchers();
  void write_nfce_data();
  void write_nfse_data();
  // The NFC-e series of the request, or the cash register when the request leaves it blank.
  std::string invoice_series() const;
  // The row of cdsItensVenda the payment step leaves current: the first one in the set's order.
  Row first_item_row() const;

  // The reconciliation of the sale total with its cash (reconciliation.cpp).
  void reconcile_with_cash();

  // The items sent back with the order, recorded as a return (reconciliation.cpp); its failures
  // never stop a sale.
  void record_returns();

  // Statement components of the module.
  db::Query& statement(const std::string& name);
  void open(db::Query& query);
  // Open for reference rows the recording never writes: asked once per recording.
  void open_reference(db::Query& query);
  void execute(db::Query& query);
  // A row of the sale whose row count nobody reads: it travels with the statements that follow
  // (PostgreSQL) and its failure fails the recording at the latest at settle_pipelined().
  void execute_pipelined(db::Query& query);
  // Reads what execute_pipelined sent; called before guarded steps, whose catch must not take a
  // failed sale row for a failure of its own, and before the recording answers.
  void settle_pipelined();
  Row item_row(size_t index) const { return Row(&items_, index); }

  TrdmFuncoesGeral& module_;
  SaleRequest request_;
  Variant& result_;
  std::unique_ptr<SaleNumbering> numbering_;
  SaleWork work_;

  InputRows items_;                      // cdsItensVenda
  InputRows payments_;                   // cdsMovCaixa
  InputRows occurrences_;                // cdsOcorrencias
  InputRows item_occurrences_;           // cdsOcorrItens
  InputRows components_;                 // cdsItensEst
  InputRows cancelled_;                  // cdsItensCanc
  InputRows family_balances_;            // cdsFamiliaSaldo
  InputRows ready_entries_;              // cdsFamiliaEmp
  InputRows returned_;                   // cdsItensDevolvidos
  InputRows given_up_;                   // cdsItensDesistencias
  InputRows loyalty_debit_;              // cdsExtConsFid
  InputRows promotions_;                 // cdsPromocoes
  std::vector<bool> component_written_;  // tab components are written under one item only
  std::vector<size_t> tab_order_;        // the rows by NRCOMANDA: header, people and the item loop
  std::vector<size_t> loop_order_;       // the item loop (by NRPRODCOMVEN for delivery)
  Row payment_;                          // the first payment with a customer, else the last one
  std::string branch_;                   // cdsItensVenda.CDFILIAL
  bool order_items_linked_ = false;
  // Product tax data, sub-group trees and the junction's tabs read by this recording, once each;
  // rows the recording never writes.
  db::ReadCache reference_rows_;
};

// The exported operation: records the sale on the module's connection. `result` receives the
// sale number or the failure's message (left untouched when the order has no items).
void setGeraVendas(TrdmFuncoesGeral& module, const SaleRequest& request, Variant& result);
// The same from the 46 input values in call order, as the closing and the front doors pass them;
// values that do not convert end the recording like any other failure.
void setGeraVendas(TrdmFuncoesGeral& module, const std::vector<Variant>& values, Variant& result);

}  // namespace zel::sales
