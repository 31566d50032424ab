#pragma once

#include <string>

#include "taxes/item_tax_types.h"

namespace zel {

class TrdmFuncoesGeral;
namespace db {
class Query;
}

// Recomputes the taxes of every item of a recorded sale and writes them into the item tax rows
// (ITVENDAIMPOS). Runs in the caller's transaction and opens none of its own; a failure propagates
// with the items before it already updated. One adjuster serves one call.
class ItemTaxAdjuster {
 public:
  ItemTaxAdjuster(TrdmFuncoesGeral& module, TaxSettings settings, TaxLog log);

  // `document_kind` is the kind the caller passes for the sale ("N" decides the Pernambuco base
  // and the reform); each item's amounts follow the sale's own IDTPEMISVEND.
  void adjust(const std::string& CDFILIAL, const std::string& CDCAIXA, const std::string& CDLOJA,
              const std::string& NRSEQVENDA, const std::string& document_kind);

 private:
  // The fee products of the store row read by adqDadosLoja.
  static StoreFeeProducts read_store(const db::Query& store_row);
  bool icms_exclusion_rules(const ItemTaxRow& row);
  void write_item(const ItemTaxRow& row, const ItemTaxes& taxes);
  void adjust_reform(const ItemTaxRow& row, const ItemTaxes& taxes);
  void bind_item_keys(db::Query& query, const ItemTaxRow& row);

  TrdmFuncoesGeral& module_;
  const TaxSettings settings_;
  const TaxLog log_;
};

// The exported operation: adjusts the sale's item taxes with the branch settings the module holds
// (the closing loads them). Any failure is logged as "ERRO Except AjustaImpItem: …" and ends the
// adjustment; the caller is not told, and the items already updated stay in its transaction.
void AjustaImpItem(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                   const std::string& CDCAIXA, const std::string& CDLOJA,
                   const std::string& NRSEQVENDA, const std::string& IDTPEMISVEND);

// Loads the branch's electronic-invoice settings that the adjustment reads into the module's
// NFC-e configuration, for a call outside a closing. A branch without sales parameters gets empty
// settings (no integration, no reform).
void LoadTaxSettings(TrdmFuncoesGeral& module, const std::string& CDFILIAL);

}  // namespace zel
