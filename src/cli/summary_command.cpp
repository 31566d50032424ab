// zel summary: what a recorded sale left in the database, read back for people to check.
#include <iostream>

#include <nlohmann/json.hpp>

#include "api/dispatcher.h"
#include "cli/command.h"
#include "core/rounding.h"
#include "module/funcoes_geral.h"

namespace zel::cli {
namespace {

// Shown on every argument error and given to the registrar as the command's usage line.
constexpr const char* kUsage = "zel summary [--db URL] CDFILIAL CDCAIXA NRSEQVENDA";

// Binds the key by position: key[0] is the branch, key[1] the register and key[2] the sale
// sequence. It needs at least three entries, which summary_command checks before the first call.
// It answers the module's named statement already opened.
db::Query& open_for_sale(TrdmFuncoesGeral& module, const std::string& name,
                         const std::vector<std::string>& key) {
  db::Query& q = module.statement(name);
  q.set_param("P_CDFILIAL", key[0]);
  q.set_param("P_CDCAIXA", key[1]);
  q.set_param("P_NRSEQVENDA", key[2]);
  module.OpenADOQuery(q);
  return q;
}

int summary_command(const std::vector<std::string>& raw, std::ostream& out) {
  // This copy is the one take_db_option works on, since raw is const.
  std::vector<std::string> args = raw;
  const std::string url = take_db_option(args);
  if (args.size() != 3) return bad_request(out, std::string("usage: ") + kUsage);
  try {
    TrdmFuncoesGeral& module = TrdmFuncoesGeral::instance();
    // With no --db option, the module's current database is used.
    if (!url.empty()) module.use_database(url);
    db::Query& sale = open_for_sale(module, "adqResumoVenda", args);
    // With no matching row, the key is echoed joined by slashes, e.g. "no sale 01/002/345".
    if (sale.eof()) return bad_request(out, "no sale " + args[0] + "/" + args[1] + "/" + args[2]);
    api::Json j;
    j["sale"] = {{"NRSEQVENDA", sale.as_string("NRSEQVENDA")},
                 {"NRVENDAREST", sale.as_string("NRVENDAREST")},
                 {"NRMESA", sale.as_string("NRMESA")},
                 {"IDSITUVENDA", sale.as_string("IDSITUVENDA")},
                 {"IDTPEMISVEND", sale.as_string("IDTPEMISVEND")},
                 {"VRTOTVENDA", api::variant_to_json(sale.field("VRTOTVENDA"))}};
    // Kept for the table lookup after the payments. An empty number skips it.
    const std::string table = sale.as_string("NRMESA");

    db::Query& items = open_for_sale(module, "adqResumoItens", args);
    double items_total = 0;
    j["items"] = api::Json::array();
    for (items.first(); !items.eof(); items.next()) {
      // Only quantity times unit price goes through Trunc2. The surcharge is added and the
      // discount taken after that, and items_total adds these values before their own Trunc2.
      const double value = Trunc2(items.as_float("QTPRODVEND") * items.as_float("VRUNITVEND")) +
                           items.as_float("VRACRITVEND") - items.as_float("VRDESITVEND");
      items_total += value;
      j["items"].push_back({{"CDPRODUTO", items.as_string("CDPRODUTO")},
                            {"QTPRODVEND", items.as_float("QTPRODVEND")},
                            {"VRUNITVEND", items.as_float("VRUNITVEND")},
                            {"value", Trunc2(value)}});
    }
    // Summed from the items so a reader can set it against the sale's VRTOTVENDA.
    j["items_total"] = Trunc2(items_total);
    // QTLINHAS is read from the row the query stands on right after opening.
    j["tax_rows"] = open_for_sale(module, "adqResumoImpostos", args).as_integer("QTLINHAS");

    db::Query& payments = open_for_sale(module, "adqResumoPagamentos", args);
    j["payments"] = api::Json::array();
    for (payments.first(); !payments.eof(); payments.next()) {
      j["payments"].push_back({{"CDTIPORECE", payments.as_string("CDTIPORECE")},
                               {"VRMOVIVEND", payments.as_float("VRMOVIVEND")}});
    }
    if (!table.empty()) {
      db::Query& t = module.statement("adqResumoMesa");
      t.set_param("P_CDFILIAL", args[0]);
      t.set_param("P_NRMESA", table);
      module.OpenADOQuery(t);
      if (!t.eof()) {
        // "free" is true only when IDSTMESAAUX is exactly "D". With no table row, the "table" key
        // is left out.
        j["table"] = {{"NRMESA", table},
                      {"IDSTMESAAUX", t.as_string("IDSTMESAAUX")},
                      {"free", t.as_string("IDSTMESAAUX") == "D"}};
      }
    }
    // dump(1) indents each level by one space for reading.
    out << j.dump(1) << "\n";
    return kExitOk;
  } catch (const std::exception& e) {
    return bad_request(out, e.what());
  }
}

// Registers the command under "summary" during static initialisation.
const CommandRegistrar summary_registrar("summary", kUsage, &summary_command);

}  // namespace
}  // namespace zel::cli
