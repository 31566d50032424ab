#include "taxes/product_codes.h"

#include <exception>

#include "core/error.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"

namespace zel {
namespace {

// Codes are measured in characters: an accented letter takes two bytes of UTF-8. Every character
// has exactly one byte that is not a continuation byte (10xxxxxx).
size_t characters(const std::string& text) {
  size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

void read_codes(TrdmFuncoesGeral& module, const std::string& CDPRODUTO, Variant& codes) {
  if (characters(CDPRODUTO) > kProductCodeSize) {
    throw Error("Product code '" + CDPRODUTO + "' is longer than " +
                std::to_string(kProductCodeSize) + " characters");
  }
  db::Query& q = module.statement("adqProdCodCestNcm");
  q.set_param("P_CDPRODUTO", CDPRODUTO);
  module.OpenADOQuery(q);
  const bool found = !q.is_empty();
  // Checked before either index is written: a variant that cannot take both codes is answered
  // with the failure text, never half filled.
  if (!codes.is_array() || codes.as_array().low > 0 || codes.as_array().high() < 1) {
    throw Error("The product codes need a variant array with indices 0 and 1");
  }
  codes[0] = Variant(found ? q.as_string("CDNCM") : std::string());
  codes[1] = Variant(found ? q.as_string("CDCEST") : std::string());
}

}  // namespace

void getProdCodCestNcm(TrdmFuncoesGeral& module, const std::string& CDPRODUTO, Variant& codes) {
  try {
    read_codes(module, CDPRODUTO, codes);
  } catch (const std::exception& e) {
    db::Connection* connection = module.connected() ? &module.adcFuncoesGerais() : nullptr;
    codes = Variant(ADOExceptionMessage(e, connection));
  }
}

}  // namespace zel
