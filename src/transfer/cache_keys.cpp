/*
 * Maps each reference table name to its key columns in key order, names a key column as a staging
 * table spells it, and pulls one value out of a text of "COLUMN=value;" entries. The map is a
 * function-local static, built on its first use and never changed afterwards, so the pointers
 * cache_key_columns hands out stay valid for the rest of the program.
 */
#include "transfer/cache_keys.h"

#include <map>

namespace zel {
namespace {

using Keys = std::map<std::string, std::vector<std::string>>;

const Keys& keys() {
  static const Keys k = {
      {"CAIXA", {"CDFILIAL", "CDCAIXA"}},
      {"IMPOSTO", {"CDIMPOSTO"}},
      {"TABEPREC", {"CDFILIAL", "CDTABEPREC"}},
      {"TABEVEND", {"CDFILIAL", "CDTABEPREC", "DTINIVGPREC"}},
      {"PARAMGERAL", {"CDPARGERAL"}},
      {"UNIDMEDIDA", {"SGUNIDADE"}},
      {"CLIENTE", {"CDCLIENTE"}},
      {"CDBARRAPROD", {"CDBARRAPROD"}},
      {"FILIAL", {"CDFILIAL"}},
      {"FILIOPER", {"CDOPERADOR", "CDFILIAL"}},
      {"ITEMPRECO", {"CDFILIAL", "CDTABEPREC", "DTINIVGPREC", "CDPRODUTO", "CDPRPAITABPR"}},
      {"ITEMPRECODIA",
       {"CDFILIAL", "CDTABEPREC", "DTINIVGPREC", "CDPRODUTO", "CDPRPAITABPR", "NRDIASEMANPR",
        "HRINIPRECDIA"}},
      {"ROTFABRICA", {"CDPRODUTO", "CDSUBPRODUTO"}},
      {"LOJA", {"CDFILIAL", "CDLOJA"}},
      {"OPERADOR", {"CDOPERADOR"}},
      {"MOVINDICE", {"CDTPINDICE", "IDPERVALOR", "CDINDICE", "DTREFIND"}},
      {"PARAVEND", {"CDFILIAL", "CDPARAVEND"}},
      {"PRODUTO", {"CDPRODUTO"}},
      {"TIPORECE", {"CDTIPORECE"}},
      {"ALIQIMPFIS", {"CDFILIAL", "CDPRODUTO", "CDIMPOSTO"}},
      {"CONFTELA", {"CDFILIAL", "NRCONFTELA"}},
      {"ITMENUCONFTE",
       {"CDFILIAL", "NRCONFTELA", "IDTPBUTTON", "NRBUTTON", "NRPGCONFTELA", "IDTPBUTONAUX",
        "NRBUTTONAUX", "NRPGCONFTAUX"}},
      {"MESA", {"CDFILIAL", "CDLOJA", "NRMESA"}},
      {"SALA", {"CDFILIAL", "CDSALA"}},
      {"VENDEDOR", {"CDVENDEDOR"}},
      {"GRUPOCOR", {"CDGRPOCOR"}},
      {"OCORRENCIA", {"CDGRPOCOR", "CDOCORR"}},
      {"PRODOCORRE", {"CDGRPOCOR", "CDOCORR", "CDPRODUTO"}},
      {"FERIFILI", {"CDFILIAL", "DTFERIFILI"}},
      {"OPERGRUPOP", {"CDGRUPOPER", "CDOPERADOR"}},
      {"GRUPPROD", {"CDGRUPPROD"}},
      {"PRODLOJA", {"CDFILIAL", "CDLOJA", "CDPRODUTO"}},
      {"CLIENFILIAL", {"CDCLIENTE", "CDFILIAL"}},
      {"CONSUMIDOR", {"CDCLIENTE", "CDCONSUMIDOR"}},
      {"TIPOCONSCLI", {"CDCLIENTE", "CDTIPOCONS"}},
      {"ROTFABLOCAL", {"CDFILIAL", "CDPRODUTO", "CDSUBPRODLOC"}},
      {"PRSUBGRPROD", {"CDGRUPPROD", "CDSUBGRPROD", "CDPRODUTO", "CDFILISUBGR"}},
      {"PRODUTOSEG", {"CDSEGMER", "CDPRODUTO"}},
      {"EMPRESA", {"CDEMPRESA"}},
  };
  return k;
}

// ASCII only, so every byte keeps its place and a position found in the folded text is the same
// position in the original.
std::string ascii_upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Only the letters a to z change, so bytes outside ASCII are copied as they are and the length
    // never changes.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

const std::vector<std::string>* cache_key_columns(const std::string& table) {
  const auto it = keys().find(table);
  // The find is exact and case-sensitive: "CAIXA" gives its two columns, while "caixa" gives
  // nullptr.
  return it == keys().end() ? nullptr : &it->second;
}

std::string staged_key_name(const std::string& table, const std::string& column) {
  // For example, ("CAIXA", "CDFILIAL") gives "CDFILIAL1", and ("CONFTELA", "NRCONFTELA") gives
  // "NRCONFTELA2".
  return column + (table == "CONFTELA" ? "2" : "1");
}

void SeparaString(const std::string& text, const std::string& prefix, std::string& result,
                  const std::string& separator) {
  result.clear();
  if (prefix.empty()) return;
  const size_t found = ascii_upper(text).find(ascii_upper(prefix));
  // An empty separator also leaves the result empty.
  if (found == std::string::npos || separator.empty()) return;
  // Appending the separator makes sure the next find succeeds, so a value with no separator after
  // it runs to the end of the text. For example, the text "CDFILIAL=0001;CDCAIXA=002" with the
  // prefix "CDCAIXA=" gives found 14, rest "002;", and the result "002".
  const std::string rest = (text + separator).substr(found + prefix.size());
  result = rest.substr(0, rest.find(separator));
}

}  // namespace zel
