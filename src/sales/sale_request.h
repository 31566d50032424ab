#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/variant.h"

namespace zel::sales {

// The 46 input parameters of setGeraVendas, in call order, named after what they carry. The 47th
// parameter is the result variant, kept apart (SaleRecorder writes it).
struct SaleRequest {
  std::string CDCAIXA;                  // 1: cash register, key of every row written
  DateTime DTABERTUR;                   // 2: opening of the register's turn
  DateTime DTHRREALCONCONS;             // 3
  std::string CDEMPRESA;                // 4
  std::string reported_coupon;          // 5: coupon number read by the terminal
  std::string reported_coupon_counter;  // 6: fiscal coupon counter read by the terminal
  std::string NRMESA;                   // 7: table
  std::string NRCOMANDA;                // 8: tab
  std::string DSCOMANDA;                // 9: tab description, decides the derived origin
  std::string NRVENDAEXT;               // 10
  std::string front_end;                // 11: "RES", "CMD", "DLV", "POS"
  std::string tax_regime;               // 12: "01" to "03" put the tax inside the price
  std::string fiscal_document_counter;  // 13
  std::string NRSERIEIMPVND;            // 14: fiscal printer serial
  std::string CDMUNICIPIO;              // 15
  std::string CDPAIS;                   // 16
  std::string SGESTADO;                 // 17
  std::string CDBAIRRO;                 // 18
  std::string consumer_address;         // 19: DSENDECONSVENDA
  std::string DSCOMPLENDCOVEN;          // 20
  std::string NRCEPCONSVENDA;           // 21
  std::string DSREFENDCONSVEN;          // 22
  int sale_kind = 0;                    // 23: 16, 30, 31, 33 change service and tax rules
  std::string DSMODELOECFVE;            // 24
  std::string DSMARCAECFVE;             // 25
  std::string NRECFCUPOMVE;             // 26
  DateTime DTENTRVENDA;                 // 27: order entry, also the movement date
  std::string CDIDCLIENTEDOTZ;          // 28
  std::string sale_origin;              // 29: IDORIGEMVENDA; derived when blank
  std::string NRVENDAREST;              // 30: the visit of a table or tab
  std::string nfce_emission_time;       // 31: "yyyy-mm-dd hh:nn:ss" text of the invoice
  std::string nfce_environment;         // 32: IDTPAMBNFCE of the invoice
  std::string nfce_series;              // 33
  std::string CDSENHAPED;               // 34: order pager code
  std::string IDFECHAREDZ;              // 35
  std::string emission_mode;            // 36: "E" fiscal printer, "S" SAT, "N" NFC-e
  std::string NRPEDIDOZEL;              // 37: order number
  double approximate_tax_total = 0;     // 38: VRTOTTRIBIBPT of every tax row
  std::string DSBAIRRO;                 // 39
  std::string unused_40;                // 40
  std::string unused_41;                // 41
  std::string IDVENDAGERENCIAL;         // 42: management sale
  std::string IDRETBALLOJA;             // 43
  std::string DSCOMANDASAGRUP;          // 44: grouped tabs
  std::string NRLUGARMESAVEN;           // 45: seat
  std::string NRVENDARESTORA;           // 46

  static constexpr size_t kInputCount = 46;
  // The parameter names in call order, the result last (47 names).
  static const std::array<const char*, kInputCount + 1>& names();
  // From the 46 input values in call order; texts and numbers convert as the platform converts
  // them (a text that is not a number raises ConversionError).
  static SaleRequest from_values(const std::vector<Variant>& values);

  bool is_tab_module() const {
    return front_end == "CMD" || front_end == "RES" || front_end == "DLV";
  }
};

}  // namespace zel::sales
