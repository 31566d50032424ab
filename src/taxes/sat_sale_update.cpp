/*
 * Records a SAT device's coupon on a stored sale, runs the follow-up steps and answers the front
 * end with true or with the failure text. AtualizaVendaSat builds one SatSaleUpdate per call. Its
 * run stores the coupon first, so a missing sale or a malformed answer stops every later step. The
 * pager, the MF-e answer file, the return's number and the used-number check then follow in that
 * order. Values come from the device's name=value answer lines and from fixed-width slices of the
 * coupon XML.
 */
#include "taxes/sat_sale_update.h"

#include <cctype>
#include <exception>

#include "core/error.h"
#include "core/formats.h"
#include "core/messages.h"
#include "core/text.h"
#include "integrations/pager_client.h"
#include "integrations/partner_calls.h"
#include "module/daily_logs.h"
#include "module/exported_variables.h"
#include "module/funcoes_geral.h"
#include "module/host_library.h"

namespace zel {
namespace {

// The value that follows `marker` (skipping `gap` characters) in the coupon's XML, `width`
// characters long.
std::string value_after(const std::string& xml, const std::string& marker, size_t gap, size_t width,
                        const char* what) {
  // Only the first occurrence of the marker counts.
  const size_t at = xml.find(marker);
  if (at == std::string::npos) {
    throw Error(std::string("The coupon XML has no ") + what + " (\"" + marker + "\")");
  }
  const size_t start = at + marker.size() + gap;
  // Example: for "<cNF>" with gap 0 and width 6, the six characters right after the tag are
  // returned; fewer than six before the end raise instead of returning a short value.
  if (start + width > xml.size()) {
    throw Error(std::string("The coupon XML is cut short in its ") + what + " (\"" + marker +
                "\")");
  }
  return xml.substr(start, width);
}

// The first text of a query's first row; empty when it has no row, as an empty result reads.
std::string first_text(const db::Query& q, const std::string& field) {
  return q.is_empty() ? std::string() : q.as_string(field);
}

// Runs step by step, logging each as the front ends' support reads the sale log.
class SatSaleUpdate {
 public:
  // Holds a reference to the device answer, so the answer must outlive run.
  SatSaleUpdate(TrdmFuncoesGeral& module, const std::string& CDFILIAL, const std::string& CDCAIXA,
                const std::string& NRSEQVENDA, const std::string& coupon_number,
                const std::string& qr_code, const DeviceAnswer& answer)
      : module_(module),
        branch_(CDFILIAL),
        register_(CDCAIXA),
        sale_(NRSEQVENDA),
        coupon_number_(coupon_number),
        qr_code_(qr_code),
        answer_(answer) {}

  void run() {
    LogGeraVenda("Inicio do acmUpdVendaSat");
    store_coupon();
    db::Query& paravend = module_.statement("adqParaVend");
    paravend.set_param("P_CDFILIAL", branch_);
    module_.OpenADOQuery(paravend);
    LogGeraVenda("Dados paravend sat");
    db::Query& origin = module_.statement("adqOrigemVenda");
    bind_sale(origin);
    module_.OpenADOQuery(origin);
    LogGeraVenda("Origem venda sat");
    // The pager is tried only when the branch parameters enable it and the sale's origin is
    // "BAL_ZEL"; a missing row in either query reads as empty and skips it.
    if (first_text(paravend, "IDUSAPGEDIG") == "S" &&
        first_text(origin, "IDORIGEMVENDA") == "BAL_ZEL") {
      send_to_pager();
    }
    ask_mfe_answer_file();
    copy_number_to_last_return();
    // Runs last, after the coupon and the return's number have been executed, so a refused number
    // comes back as failure text while those statements stand in whatever transaction holds them.
    refuse_used_number();
  }

 private:
  void bind_sale(db::Query& q) {
    q.set_param("P_CDFILIAL", branch_);
    q.set_param("P_CDCAIXA", register_);
    q.set_param("P_NRSEQVENDA", sale_);
  }

  void store_coupon() {
    db::Query& q = module_.statement("acmUpdVendaSat");
    q.set_param("P_CDFILIAL", branch_);
    LogGeraVenda("CDFILIAL: " + branch_);
    q.set_param("P_CDCAIXA", register_);
    LogGeraVenda("CDCAIXA: " + register_);
    q.set_param("P_NRSEQVENDA", sale_);
    LogGeraVenda("NRSEQVENDA: " + sale_);
    // Reading the XML first lets an absent arqxmlnfce stop the update before the statement
    // executes.
    const std::string xml = answer_value(answer_, "arqxmlnfce");
    if (xml.empty()) throw Error("The device's answer has no coupon XML (arqxmlnfce)");
    q.set_param("P_DSARQXMLNFCE", xml);
    q.set_param("P_DSQRCODENFCE", qr_code_);
    // Kept in access_key_ because ask_mfe_answer_file later reads its first two characters.
    access_key_ = answer_value(answer_, "chaveConsulta");
    q.set_param("P_NRACESSONFCE", access_key_);
    LogGeraVenda("NRACESSONFCE: " + access_key_);
    q.set_param("P_NRNOTAFISCALCE", coupon_number_);
    LogGeraVenda("NRNOTAFISCALCE: " + coupon_number_);
    q.set_param("P_DTEMISSAONFCE", Variant(emission_time(answer_value(answer_, "timeStamp"))));
    // Missing serial, environment or numeric-code markers raise here, before the statement
    // executes.
    const CouponXmlValues values = coupon_xml_values(xml);
    q.set_param("P_CDSERIESAT", values.serial);
    LogGeraVenda("CDSERIESAT: " + values.serial);
    q.set_param("P_IDTPAMBNFCE", values.environment);
    LogGeraVenda("IDTPAMBNFCE: " + values.environment);
    q.set_param("P_NRLANCTONFCE", values.numeric_code);
    LogGeraVenda("NRLANCTONFCE: " + values.numeric_code);
    q.set_param("P_IDSTATUSNFCE", "A");
    LogGeraVenda("IDSTATUSNFCE: A");
    const long stored = q.execute(module_.adcFuncoesGerais());
    LogGeraVenda("Execute do acmUpdVendaSat");
    // The front end takes true as "the coupon is on the sale"; a sale that is not there must not
    // be answered so.
    if (stored == 0) {
      throw Error("Sale " + branch_ + "/" + register_ + "/" + sale_ +
                  " not found: the coupon was not stored");
    }
  }

  void send_to_pager() {
    try {
      // Resets the exported oleRetornoFid to a fresh array indexed 0 to 9 before IntegraPagerDig
      // fills it and setIntePagerDig reads it.
      oleRetornoFid = Variant::array(0, 9);
      LogGeraVenda("Integra pager sat");
      if (IntegraPagerDig(module_, branch_, register_, sale_, oleRetornoFid)) {
        LogGeraVenda("Set pager sat");
        setIntePagerDig(module_, branch_, register_, sale_, oleRetornoFid);
        LogGeraVenda("ok");
      } else {
        // A pager that answers false only shows the connection-failure message and does not fail
        // the update.
        Mensagem(msgPadrao().Msg("FALHA_CONEXAO_PAGER"), 0, "N", "N");
      }
    } catch (const std::exception& e) {
      // Guarded: the pager only lets the customer follow the order; the coupon stands without it.
      LogGeraVenda(std::string("except: ") + e.what());
    }
  }

  void ask_mfe_answer_file() {
    db::Query& q = module_.statement("adqCaixa");
    q.set_param("P_CDFILIAL", branch_);
    q.set_param("P_CDCAIXA", register_);
    module_.OpenADOQuery(q);
    // State 23 keeps its fiscal answer file from the MF-e; a register that talks to the MF-e
    // directly has it already.
    if (access_key_.rfind("23", 0) != 0 || first_text(q, "IDUTLCOMUDIRMFE") != "N") return;
    Variant reply = partner::fresh_reply();
    partner::CallGeneric(
        partner::Entry::ChamaFuncaoMFe,
        {"GeraXMLRespostaFiscal", 0, "", "", "", "", "", "", "", "", branch_, register_, sale_, 0},
        reply);
  }

  void copy_number_to_last_return() {
    db::Query& q = module_.statement("acmUpdVendaDevSat");
    // Keyed by branch and register only, with no sale number; a zero row count is accepted here,
    // unlike in store_coupon.
    q.set_param("P_CDFILIAL", branch_);
    LogGeraVenda("CDFILIAL: " + branch_);
    q.set_param("P_CDCAIXA", register_);
    LogGeraVenda("CDCAIXA: " + register_);
    q.set_param("P_NRVENDAEXT", coupon_number_);
    LogGeraVenda("NRVENDAEXT: " + coupon_number_);
    q.execute(module_.adcFuncoesGerais());
    LogGeraVenda("Execute do acmUpdVendaDevSat");
  }

  void refuse_used_number() {
    db::Query& q = module_.statement("adqCaixaSatComp");
    q.set_param("P_CDFILIAL", branch_);
    module_.OpenADOQuery(q);
    // Registers sharing one device interleave its numbers, so a lower number is no sign of a
    // faulty device there.
    if (first_text(q, "IDUTILSATCOMP") == "S") return;
    // The serial is sliced again from the answer's XML, so it matches the CDSERIESAT that
    // store_coupon stored.
    const std::string serial = coupon_serial(answer_value(answer_, "arqxmlnfce"));
    // A repeated or lower number raises kUsedCouponNumber, which AtualizaVendaSat returns as its
    // failure text.
    if (validaNrRepetida(module_, branch_, serial, coupon_number_)) throw Error(kUsedCouponNumber);
  }

  TrdmFuncoesGeral& module_;
  const std::string branch_;
  const std::string register_;
  const std::string sale_;
  const std::string coupon_number_;
  const std::string qr_code_;
  const DeviceAnswer& answer_;
  std::string access_key_;
};

}  // namespace

std::string answer_value(const DeviceAnswer& answer, const std::string& name) {
  // Lines are scanned in order; the first whose text before its first '=' matches the name by
  // SameText wins, and the value keeps any later '=' characters, so "a=b=c" asked for "a" gives
  // "b=c". Lines without '=' are skipped, and a missing name gives an empty text.
  for (const std::string& line : answer) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(line.substr(0, equals), name)) {
      return line.substr(equals + 1);
    }
  }
  return "";
}

std::string coupon_serial(const std::string& xml) {
  // One character after the marker: the bracket that closes the serial's tag.
  return value_after(xml, "nserieSAT", 1, 9, "device serial");
}

CouponXmlValues coupon_xml_values(const std::string& xml) {
  CouponXmlValues values;
  values.serial = coupon_serial(xml);
  values.environment = value_after(xml, "<tpAmb>", 0, 1, "environment");
  values.numeric_code = value_after(xml, "<cNF>", 0, 6, "numeric code");
  return values;
}

DateTime emission_time(const std::string& s) {
  // Exactly 14 digits are required before any slicing, so substr never runs past a short text.
  bool digits = s.size() == 14;
  for (char c : s) digits = digits && std::isdigit(static_cast<unsigned char>(c));
  if (!digits) {
    throw ConversionError("'" + s + "' is not a valid SAT time stamp (YYYYMMDDhhmmss)");
  }
  // Rearranged into the platform's date-time text and read back, as the platform reads it.
  const std::string text = s.substr(6, 2) + "/" + s.substr(4, 2) + "/" + s.substr(0, 4) + " " +
                           s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
  DateTime value;
  // The YYYYMMDDhhmmss text becomes DD/MM/YYYY hh:mm:ss; digits that form no real date or time,
  // such as month 13, fail here with the same message.
  if (!TryStrToDateTime(text, value)) {
    throw ConversionError("'" + s + "' is not a valid SAT time stamp (YYYYMMDDhhmmss)");
  }
  return value;
}

Variant AtualizaVendaSat(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                         const std::string& CDCAIXA, const std::string& NRSEQVENDA,
                         const std::string& coupon_number, const std::string& qr_code,
                         const DeviceAnswer& answer) {
  try {
    SatSaleUpdate(module, CDFILIAL, CDCAIXA, NRSEQVENDA, coupon_number, qr_code, answer).run();
    return Variant(true);
  } catch (const std::exception& e) {
    // The connection goes to ADOExceptionMessage only while the module is connected; otherwise it
    // gets null.
    db::Connection* connection = module.connected() ? &module.adcFuncoesGerais() : nullptr;
    const std::string message = ADOExceptionMessage(e, connection);
    LogGeraVenda("Exception AtualizaVendaSat: " + message);
    // Every failure, the used-number refusal included, is logged and returned as text instead of
    // being thrown.
    return Variant(message);
  }
}

bool validaNrRepetida(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                      const std::string& serial, const std::string& coupon_number) {
  db::Query& greater = module.statement("adqValidaNrRepetida");
  greater.set_param("P_CDFILIAL", CDFILIAL);
  greater.set_param("P_CDSERIESAT", serial);
  greater.set_param("P_NRNOTAFISCALCE", coupon_number);
  module.OpenADOQuery(greater);
  if (!greater.is_empty()) return true;
  // Reached only when adqValidaNrRepetida returns no row; any row there refuses the number without
  // reading its columns.
  db::Query& lowest = module.statement("adqValidaNrMenor");
  lowest.set_param("P_CDFILIAL", CDFILIAL);
  lowest.set_param("P_CDSERIESAT", serial);
  module.OpenADOQuery(lowest);
  // No stored number reads as an empty text, below every number: a new device's first coupon.
  return coupon_number < first_text(lowest, "NRNOTAFISCALCE");
}

}  // namespace zel
