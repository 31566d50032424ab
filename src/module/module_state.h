#pragma once

#include <array>
#include <memory>
#include <string>

namespace zel {

class ClientDataSet;  // src/dataset/client_data_set.h

// The 13 closing input data sets, slots 0 to 12. They belong to the caller; the module only
// refers to them during a closing. Slots 7 to 12 may be empty (not supplied).
struct ClosingDataSets {
  static constexpr int kCount = 13;
  static constexpr std::array<const char*, kCount> kNames = {
      "cdsItensVenda",      "cdsMovCaixa",     "cdsItensCanc",   "cdsFamiliaSaldo",
      "cdsFamiliaEmp",      "cdsItensEst",     "cdsItensDevolvidos", "cdsResgatePontos",
      "cdsOcorrencias",     "cdsOcorrItens",   "cdsItensDesistencias", "cdsExtConsFid",
      "cdsPromocoes"};
  std::array<std::shared_ptr<ClientDataSet>, kCount> slots;

  // Slot index of a module name, -1 when unknown.
  static int index_of(const std::string& name);
  ClientDataSet* get(int slot) const { return slots[static_cast<size_t>(slot)].get(); }
  ClientDataSet* cdsItensVenda() const { return get(0); }
  ClientDataSet* cdsMovCaixa() const { return get(1); }
  ClientDataSet* cdsItensCanc() const { return get(2); }
  ClientDataSet* cdsFamiliaSaldo() const { return get(3); }
  ClientDataSet* cdsFamiliaEmp() const { return get(4); }
  ClientDataSet* cdsItensEst() const { return get(5); }
  ClientDataSet* cdsItensDevolvidos() const { return get(6); }
  ClientDataSet* cdsResgatePontos() const { return get(7); }
  ClientDataSet* cdsOcorrencias() const { return get(8); }
  ClientDataSet* cdsOcorrItens() const { return get(9); }
  ClientDataSet* cdsItensDesistencias() const { return get(10); }
  ClientDataSet* cdsExtConsFid() const { return get(11); }
  ClientDataSet* cdsPromocoes() const { return get(12); }
};

// What sale recording leaves for the rest of the closing and the integrations it calls.
struct CurrentSale {
  std::string CDCAIXA;
  std::string CDFILIAL;
  std::string NRSEQVENDA;
  std::string recording_time;  // date-time text of the moment of recording
  std::string CDCONSUMIDOR;
  std::string CDCLIENTE;
};

// The NFC-e store configuration, loaded by the closing when the fiscal mode is "N".
struct NfceConfig {
  std::string CDESTADOIBGE;
  std::string NRINSJURFILI;
  std::string HRDIFUTCFUSO;
  std::string CDURLWSNFC;
  std::string CDCODSCONSPROD;
  std::string CDCODSCONSHOMO;
  std::string IDPERVENDCONTSP;
  std::string IDUTLINTFACELE;
  std::string IDEXIBMSGREJNFCE;
  std::string IDINTBOLETCHILE;
  std::string IDUTLNFSVENCONS;
  std::string IDADESAOREFTRIB;
};

// The NFC-e of the sale just recorded, as sale recording generated it: the invoice number, its
// 44-digit access key and the key's 8-digit numeric code. Cleared and refilled for each NFC-e sale.
struct NfceResult {
  std::string NRNOTAFISCALCE;
  std::string NRACESSONFCE;
  std::string numeric_code;
};

// The three reply texts of the closing's electronic-invoice call.
struct NfceReplies {
  std::string reply1;
  std::string reply2;
  std::string reply3;
};

}  // namespace zel
