#pragma once

#include <functional>
#include <string>

#include "core/variant.h"

namespace zel {

// The values one item's tax adjustment works with, as plain structs: the database side fills the
// inputs from its statements and writes the results back; the arithmetic in between never sees a
// query.

// Appends one line to the sale log (LogGeraVenda in the module; tests collect the lines).
using TaxLog = std::function<void(const std::string&)>;

// The branch's electronic-invoice settings, loaded with the NFC-e configuration.
struct TaxSettings {
  std::string IDUTLINTFACELE;   // "S": an electronic-invoice integration is in use
  std::string IDINTBOLETCHILE;  // kind of that integration; "3" is Signature
  std::string IDADESAOREFTRIB;  // "S": the branch adheres to the consumption-tax reform

  bool integration() const { return IDUTLINTFACELE == "S"; }
  // Signature prices include the tax, so bases are taken out of the price instead of added on.
  bool signature() const { return integration() && IDINTBOLETCHILE == "3"; }
  bool reform() const { return IDADESAOREFTRIB == "S"; }
};

// The store's fee products (adqDadosLoja): their PIS/COFINS base in Pernambuco is the fee itself.
// Empty when the store has no row.
struct StoreFeeProducts {
  std::string IDTRATTAXASERV;  // "P": the service charge is an item of its own
  std::string CDPRODTAXASERV;
  std::string CDPRODTXEXCEDE;
  std::string IDTRATTAXAENTR;  // "P": the entry fee is an item of its own
  std::string CDPRODTAXAENTR;
};

// One row of adqVenda: the item, its sale, its tax row and its product's fiscal rates.
struct ItemTaxRow {
  std::string CDFILIAL;
  std::string CDCAIXA;
  std::string NRSEQVENDA;
  std::string NRSEQUITVEND;
  std::string CDPRODUTO;
  std::string IDTPEMISVEND;  // the sale's document kind: "E" or empty ECF, "S" SAT, "N" NFC-e
  std::string SGESTADO;

  double QTPRODVEND = 0;
  double VRUNITVEND = 0;
  double VRUNITVENDCL = 0;  // unit price of the item's added components
  double VRACRITVEND = 0;
  double VRDESITVEND = 0;

  double VRPEALPRODIT = 0;  // the item's ICMS rate, percent

  std::string IDTPIMPOSFIS;  // "S": a service taxed by ISS
  double VRPERCREDUCAO = 0;  // ICMS base reduction, percent
  std::string CDCSTICMS;     // ICMS tax situation, numeric text
  std::string VRALIQPIS;     // rate texts, either decimal mark; empty: no such tax
  std::string VRALIQCOFINS;
  double VRALIQFCP = 0;
  double VRPEALIMPFISEF = 0;   // effective ICMS rate
  double VRPERCREDUCAOEF = 0;  // effective base reduction
  double VRALIQICMSDES = 0;    // relieved-ICMS rate
  Variant CDNATUREC;           // written back as read
  double VRALIQISS = 0;
  double VRALIQCREDPRES = 0;

  std::string IDCOMPPISCOFINS;  // "S": ICMS may leave the PIS/COFINS base
};

// How the sale's document kind is taxed.
enum class DocumentKind {
  FiscalPrinter,  // "E" or empty: amounts truncated to the cent
  Electronic,     // "S" (SAT) or "N" (NFC-e): amounts rounded by ABNT
  Unknown,        // anything else: no ICMS, PIS or COFINS at all
};
DocumentKind document_kind_of(const std::string& IDTPEMISVEND);

// Answers whether base rules for both PIS and COFINS deduct ICMS from their base. Asked only when
// the branch allows the exclusion, since it costs the database one or two round trips.
using IcmsExclusionRules = std::function<bool()>;

// The values written to the item's tax row (acmUpdImpItem), with the working values the reform
// reads. Every field starts at 0 for each item, so no item carries another's value.
struct ItemTaxes {
  double item_value = 0;             // VRBASECALCICMS
  double gross_value = 0;            // the item value before a Signature price is taken apart
  double pis_cofins_base = 0;        // VRBCPISCOFINS
  double reduced_icms_base = 0;      // VRBASECALCREDUZ
  double reduced_base_icms = 0;      // VRIMPOPRODREDUZ
  double base_reduction_amount = 0;  // VRBCREDUZICMS
  double icms = 0;                   // VRIMPOPRODIT
  double fcp_base = 0;
  double fcp = 0;                          // VRIMPICMSFCP
  double relieved_icms = 0;                // VRIMPICMSDES
  double effective_icms_rate = 0;          // VRPEALEFPRODIT
  double effective_icms = 0;               // VRIMPOEFPRODIT
  double effective_reduction_percent = 0;  // VRBCREDUZEFICMS
  double effective_reduction_amount = 0;   // VRPRBCREDUEFICMS
  double iss_rate = 0;                     // VRALIQISS
  double iss = 0;                          // VRIMPISS
  double presumed_credit = 0;              // VRIMPCREDPRES
  double pis = 0;                          // VRIMPPIS
  double cofins = 0;                       // VRIMPCOFINS
  double icms_in_base_pis = 0;             // VRIMPICMBPIS
  double icms_in_base_cofins = 0;          // VRIMPICMBCOFINS

  // With a base reduction the reduced-base ICMS is the ICMS that counts; without it the full one.
  double icms_due(double reduction_percent) const {
    return reduction_percent > 0 ? reduced_base_icms : icms;
  }
};

// The product's rule of the consumption-tax reform (adqRegraFisPdv).
struct ReformRule {
  Variant CDCSTIBSCBS;
  Variant CDCLATRIBIBSCBS;
  double VRALIQIBSUF = 0;
  double VRPERCREDIBSUF = 0;
  double VRALIQIBSMUN = 0;
  double VRPERCREDIBSMUN = 0;
  double VRALIQCBS = 0;
  double VRPERCREDCBS = 0;
  Variant CDCSTIS;
  Variant CDCLATRIBIS;
  double VRALIQIS = 0;
  double VRALIQESPIS = 0;  // special IS, per unit sold
};

// One IBS or CBS component: its value at the full rate and, with a reduction, the effective rate
// and the reduced value. Without a reduction the effective rate and reduced value stay 0.
struct ReformComponent {
  double value = 0;
  double effective_rate = 0;
  double reduced_value = 0;
};

// The values written by acmUpdImpRegraFisc.
struct ReformTaxes {
  double is_base = 0;       // VRBASECALCIS
  double is = 0;            // VRIMPIS
  double ibs_cbs_base = 0;  // VRBASECALCIC
  ReformComponent ibs_uf;
  ReformComponent ibs_mun;
  ReformComponent cbs;
};

}  // namespace zel
