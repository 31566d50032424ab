/*
 * Turns the positional values of a setGeraVendas call into a SaleRequest and holds the name of
 * each position. from_values checks the count first, then reads each value by its 1-based position
 * as text, date, integer or float into the matching field.
 */
#include "sales/sale_request.h"

#include "core/error.h"

namespace zel::sales {

// One name per input position in call order, then RESULTADO after the last, hence kInputCount + 1
// entries with RESULTADO as the 47th.
const std::array<const char*, SaleRequest::kInputCount + 1>& SaleRequest::names() {
  static const std::array<const char*, kInputCount + 1> kNames = {
      "CDCAIXA",        "DTABERTUR",        "DTHRREALCONCONS", "CDEMPRESA",
      "NRCUPOMFIS",     "NRCONTCUPOMFISC",  "NRMESA",          "NRCOMANDA",
      "DSCOMANDA",      "NRVENDAEXT",       "MODULO",          "CDREGIMETRIB",
      "NRCONTDOCFISC",  "NRSERIEIMPVND",    "CDMUNICIPIO",     "CDPAIS",
      "SGESTADO",       "CDBAIRRO",         "DSENDECONSVENDA", "DSCOMPLENDCOVEN",
      "NRCEPCONSVENDA", "DSREFENDCONSVEN",  "CDTIPOVENDA",     "DSMODELOECFVE",
      "DSMARCAECFVE",   "NRECFCUPOMVE",     "DTENTRVENDA",     "CDIDCLIENTEDOTZ",
      "IDORIGEMVENDA",  "NRVENDAREST",      "DTEMISSAONFCE",   "IDTPAMBNFCE",
      "CDSERIENFCE",    "CDSENHAPED",       "IDFECHAREDZ",     "IDTPEMISVEND",
      "NRPEDIDOZEL",    "VRTOTTRIBIBPT",    "DSBAIRRO",        "PARAM40",
      "PARAM41",        "IDVENDAGERENCIAL", "IDRETBALLOJA",    "DSCOMANDASAGRUP",
      "NRLUGARMESAVEN", "NRVENDARESTORA",   "RESULTADO"};
  return kNames;
}

SaleRequest SaleRequest::from_values(const std::vector<Variant>& v) {
  // Too few values throw an Error naming both counts, for example 40 given against 46 expected;
  // values past the 46th are never read.
  if (v.size() < kInputCount) {
    throw Error("setGeraVendas: " + std::to_string(kInputCount) + " parameters expected, " +
                std::to_string(v.size()) + " given");
  }
  // Positions count from 1 to match the names table, so text(1) reads v[0] and text(46) reads
  // v[45].
  auto text = [&](size_t position) { return v[position - 1].as_string(); };
  auto date = [&](size_t position) { return v[position - 1].as_date_time(); };
  SaleRequest r;
  r.CDCAIXA = text(1);
  r.DTABERTUR = date(2);
  r.DTHRREALCONCONS = date(3);
  r.CDEMPRESA = text(4);
  r.reported_coupon = text(5);
  r.reported_coupon_counter = text(6);
  r.NRMESA = text(7);
  r.NRCOMANDA = text(8);
  r.DSCOMANDA = text(9);
  r.NRVENDAEXT = text(10);
  r.front_end = text(11);
  r.tax_regime = text(12);
  r.fiscal_document_counter = text(13);
  r.NRSERIEIMPVND = text(14);
  r.CDMUNICIPIO = text(15);
  r.CDPAIS = text(16);
  r.SGESTADO = text(17);
  r.CDBAIRRO = text(18);
  r.consumer_address = text(19);
  r.DSCOMPLENDCOVEN = text(20);
  r.NRCEPCONSVENDA = text(21);
  r.DSREFENDCONSVEN = text(22);
  // Position 23 (CDTIPOVENDA) is read as an integer, so it indexes v[22] directly instead of going
  // through text().
  r.sale_kind = static_cast<int>(v[22].as_integer());
  r.DSMODELOECFVE = text(24);
  r.DSMARCAECFVE = text(25);
  r.NRECFCUPOMVE = text(26);
  r.DTENTRVENDA = date(27);
  r.CDIDCLIENTEDOTZ = text(28);
  r.sale_origin = text(29);
  r.NRVENDAREST = text(30);
  r.nfce_emission_time = text(31);
  r.nfce_environment = text(32);
  r.nfce_series = text(33);
  r.CDSENHAPED = text(34);
  r.IDFECHAREDZ = text(35);
  r.emission_mode = text(36);
  r.NRPEDIDOZEL = text(37);
  // Position 38 (VRTOTTRIBIBPT) likewise reads v[37] directly, as a floating value.
  r.approximate_tax_total = v[37].as_float();
  r.DSBAIRRO = text(39);
  r.unused_40 = text(40);
  r.unused_41 = text(41);
  r.IDVENDAGERENCIAL = text(42);
  r.IDRETBALLOJA = text(43);
  r.DSCOMANDASAGRUP = text(44);
  r.NRLUGARMESAVEN = text(45);
  r.NRVENDARESTORA = text(46);
  return r;
}

}  // namespace zel::sales
