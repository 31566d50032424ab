// Reference package Nax00002: loyalty, gift vouchers, banking, promotions, the consumer
// statement service and the NFC-e.
#include "nfce_access_key.h"
#include "reference_package.h"

namespace {

using zel_reference::Answer;

// Answers gerarChaveAcessoNFCe by returning the 44-digit key as a JSON string in the reply
// variable. An argument that cannot make a valid key throws std::invalid_argument, which run_entry
// turns into ZEL_PARTNER_FAILED with the message.
Answer access_key(const char*, const nlohmann::json& args, const nlohmann::json&) {
  Answer answer;
  answer.has_reply = true;
  answer.reply_text = nlohmann::json(zel_reference::nfce_access_key(args)).dump();
  return answer;
}

// Every entry point but the key generator answers from the script beside the package, or from the
// default answer when the script has none.
constexpr zel_reference::Body kScripted = &zel_reference::scripted_answer;

}  // namespace

// One line per Nax00002 entry point of zel/partner.h; an entry left out stays unassigned, and
// calling it from the module raises an error.
ZEL_REFERENCE_ENTRY("Nax00002", IntegracaoFid4All, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", IntegracaoFidUds, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", IntegracaoPromo, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", FidelidadeOnline, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", ValePresente, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", CoreBancario, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", FidelidadeOlga, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", FixeCRM, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", ExtratoConsOnline, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", AtuSaldoExtCons, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", AtuSaldoDebCons, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", NFCeOnline, kScripted)
ZEL_REFERENCE_ENTRY("Nax00002", gerarChaveAcessoNFCe, &access_key)
