#include "transfer/store_records.h"

#include <algorithm>

namespace zel {

const std::vector<std::string>& store_record_tables() {
  static const std::vector<std::string> tables = {
      // Sales and what belongs to them.
      "VENDA",
      "ITEMVENDA",
      "ITVENDAIMPOS",
      "ITVENDACAN",
      "ITVENDADES",
      "ITEMVENDAEST",
      "OBSITEMVENDA",
      "OBSITEMVENDAEST",
      "PROMOVENDA",
      "USOCUPOMDESCZEL",
      "VALEPRESENTE",
      "ITFIDELIDADE",
      "ITPEDIDOZEL",
      "ITHRCOMANDA",
      "INUTILIZANFCE",
      "DOCNFISCECF",
      // Payments and cash movements.
      "MOVCAIXA",
      // Customer accounts and consumer statements.
      "MOVICLIE",
      "EXTRATOCONS",
      // Visits, tabs and tab items of the restaurant.
      "VENDAREST",
      "COMANDAVEN",
      "ITCOMANDAVEN",
      "ITCOMANDAEST",
      "OBSITCOMANDAVEN",
      "OBSITCOMANDAEST",
      "ITCOMANDAVENDES",
      "CHECKINMESPOS",
      "JUNCAOMESA",
      "MESAJUNCAO",
      // The module's numbering.
      "ZELPROXCODIGO",
  };
  return tables;
}

bool is_store_record_table(const std::string& table) {
  const std::vector<std::string>& tables = store_record_tables();
  return std::find(tables.begin(), tables.end(), table) != tables.end();
}

}  // namespace zel
