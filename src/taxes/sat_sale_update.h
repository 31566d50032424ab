#pragma once

#include <string>
#include <vector>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// What a SAT or MF-e device answered after issuing a coupon, as "name=value" texts. The update
// reads "arqxmlnfce" (the coupon's XML), "chaveConsulta" (its access key) and "timeStamp" (the
// emission time, YYYYMMDDhhmmss).
using DeviceAnswer = std::vector<std::string>;

// The value of the first line whose name (the text before its first '=') is `name` in any case;
// empty text when no line has it.
std::string answer_value(const DeviceAnswer& answer, const std::string& name);

// The three values the update cuts out of the coupon's XML. It finds them by plain text search:
// the serial is the 9 characters after the tag that follows "nserieSAT", the environment the one
// character after "<tpAmb>", the numeric code the 6 characters after "<cNF>". A text without one
// of them, or too short to hold it, is refused (Error), so a broken answer never stores a wrong
// serial that later decides whether coupon numbers are used.
struct CouponXmlValues {
  std::string serial;        // CDSERIESAT
  std::string environment;   // IDTPAMBNFCE
  std::string numeric_code;  // NRLANCTONFCE
};
std::string coupon_serial(const std::string& xml);
CouponXmlValues coupon_xml_values(const std::string& xml);

// The emission time of the answer, "YYYYMMDDhhmmss". Anything but 14 digits of a real date and
// time is refused (ConversionError).
DateTime emission_time(const std::string& time_stamp);

// Stores the coupon the device issued on the recorded sale, hands counter sales to the pager
// service, asks the MF-e partner for its fiscal answer file where the state needs it (access keys
// of state 23 on registers that do not talk to the MF-e directly), copies the coupon number to
// the register's last sale when that is a return, and refuses a coupon number the device has
// already used. Every step is traced in the sale log.
//
// Answers true, or the text of any failure (also logged as "Exception AtualizaVendaSat: …").
// Opens no transaction: outside one, what a step wrote stays written when a later step fails; in
// particular a refused coupon number stays stored with the coupon, which the device did issue.
// A failure of the pager step is logged and never ends the update.
Variant AtualizaVendaSat(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                         const std::string& CDCAIXA, const std::string& NRSEQVENDA,
                         const std::string& coupon_number, const std::string& qr_code,
                         const DeviceAnswer& answer);

// True when the device `serial` of the branch has already used `coupon_number`: some stored
// coupon of it has a greater number, or the number is below the lowest stored one. Numbers are
// compared as texts, character by character. Failures propagate.
bool validaNrRepetida(TrdmFuncoesGeral& module, const std::string& CDFILIAL,
                      const std::string& serial, const std::string& coupon_number);

// The refusal of a coupon number the device has already used.
inline constexpr const char* kUsedCouponNumber =
    "SAT com defeito, o número do cupom fiscal já foi utilizado. É necessário realizar a troca do "
    "equipamento para que as vendas sejam efetivadas.";

}  // namespace zel
