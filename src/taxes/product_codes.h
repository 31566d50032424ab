#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The two classification codes an electronic fiscal document needs for a product: `codes` must
// be a variant array with indices 0 and 1 and receives the NCM (index 0) and the CEST (index 1,
// the product's fiscal rates' own, else the product's). A product without fiscal rates gets two
// empty texts; with rates in several branches, the first branch's. On any failure the whole
// variant becomes the failure's message text, which is how the host tells the two apart.
void getProdCodCestNcm(TrdmFuncoesGeral& module, const std::string& CDPRODUTO, Variant& codes);

// Product codes are at most this many characters (not bytes: an accented letter is one); a
// longer one is refused rather than cut, so it never finds another product's codes.
inline constexpr size_t kProductCodeSize = 16;

}  // namespace zel
