/*
 * Converts the module's Variant arguments to JSON for the partner entry points and converts their
 * replies back. Each wrapper encodes its argument list, calls the process-wide PartnerPackages
 * instance, and, for entry points with a reply variable, sends the current reply and replaces it
 * only when the package hands one back. CallGeneric serves the request-array entry points and
 * refuses the fixed-list ones, which have their own wrappers; those wrappers check the reply's
 * shape (three texts for NFCeOnline, 44 digits for the access key) and raise zel::Error when it
 * does not match.
 */
#include "integrations/partner_calls.h"

#include <algorithm>
#include <cctype>

#include "core/error.h"
#include "dataset/json_form.h"

namespace zel::partner {

namespace {

// Arguments cross the package boundary as variant JSON, except data packets (the statement rows,
// the items of a gift-voucher request), which go out as the data-set JSON every front end reads:
// a partner gets field names and types, not the module's packet layout.
nlohmann::json encode_argument(const Variant& value) {
  // Tested before the array case, so a packet never reaches the element-by-element encoding below.
  if (is_data_packet(value)) return packet_to_json(value);
  if (!value.is_array()) return value_to_json(value);
  nlohmann::json items = nlohmann::json::array();
  // Recursion keeps nested arrays as JSON arrays, and a packet nested inside a request array still
  // goes out as data-set JSON.
  for (const Variant& item : value.as_array().items) items.push_back(encode_argument(item));
  return items;
}

nlohmann::json encode_arguments(const std::vector<Variant>& values) {
  nlohmann::json args = nlohmann::json::array();
  for (const Variant& v : values) args.push_back(encode_argument(v));
  return args;
}

Variant decode_reply(Entry entry, const nlohmann::json& reply) {
  try {
    // Decoding failures are raised again with the entry point's name, so the message says which
    // partner sent the unreadable reply.
    return json_to_value(reply, "reply");
  } catch (const Error& e) {
    throw Error(std::string("partner entry point ") + entry_name(entry) +
                " returned a reply that is not a variant: " + e.what());
  }
}

PartnerPackages::Answer call(Entry entry, const std::vector<Variant>& args,
                             const nlohmann::json& reply = nullptr) {
  return PartnerPackages::instance().call(entry, encode_arguments(args), reply);
}

// Calls with `reply` as the reply variable. The package's reply replaces it only when the
// package handed one back: JSON cannot tell unassigned elements from null ones, so an untouched
// reply variable is kept as the caller set it.
bool call_with_reply(Entry entry, const std::vector<Variant>& args, Variant& reply) {
  // The caller's current reply is sent too, so the package starts from the values the caller
  // placed in it.
  PartnerPackages::Answer answer = call(entry, args, value_to_json(reply));
  if (answer.reply) reply = decode_reply(entry, *answer.reply);
  return answer.result;
}

}  // namespace

Variant fresh_reply() {
  return Variant::array(0, 9);
}

bool CallGeneric(Entry entry, const std::vector<Variant>& request, Variant& reply) {
  // These entry points take a fixed argument list rather than a request array and are reached only
  // through their own wrappers below.
  switch (entry) {
    case Entry::ExtratoConsOnline:
    case Entry::AtuSaldoExtCons:
    case Entry::AtuSaldoDebCons:
    case Entry::NFCeOnline:
    case Entry::gerarChaveAcessoNFCe:
      // Their packages read a fixed argument list, not a request array.
      throw Error(std::string("partner entry point ") + entry_name(entry) +
                  " does not take a request array");
    default:
      break;
  }
  return call_with_reply(entry, request, reply);
}

bool ExtratoConsOnline(const Variant& statement_rows, const Variant& value1, const Variant& value2,
                       const Variant& value3, const Variant& value4, const Variant& value5,
                       const Variant& service_address, const Variant& request_name,
                       Variant& output) {
  return call_with_reply(
      Entry::ExtratoConsOnline,
      {statement_rows, value1, value2, value3, value4, value5, service_address, request_name},
      output);
}

bool ExtratoConsOnline(const ClientDataSet& statement_rows, const Variant& value1,
                       const Variant& value2, const Variant& value3, const Variant& value4,
                       const Variant& value5, const Variant& service_address,
                       const Variant& request_name, Variant& output) {
  // Forwards the data set's packet to the Variant overload, where encode_argument sends it as
  // data-set JSON.
  return ExtratoConsOnline(statement_rows.Data(), value1, value2, value3, value4, value5,
                           service_address, request_name, output);
}

bool AtuSaldoExtCons(const Variant& branch, const Variant& customer, const Variant& consumer) {
  // No reply variable: null is sent, and any reply the package hands back is ignored.
  return call(Entry::AtuSaldoExtCons, {branch, customer, consumer}).result;
}

bool AtuSaldoDebCons(const Variant& branch, const Variant& customer, const Variant& consumer,
                     const Variant& operator_code, const Variant& date) {
  return call(Entry::AtuSaldoDebCons, {branch, customer, consumer, operator_code, date}).result;
}

bool NFCeOnline(Variant& reply_text1, Variant& reply_text2, Variant& reply_text3,
                const Variant& branch, const Variant& cash_register, const Variant& sale_number) {
  // The three texts travel together as one array in the reply variable.
  Variant texts = Variant::array_of({reply_text1, reply_text2, reply_text3});
  const bool result =
      call_with_reply(Entry::NFCeOnline, {branch, cash_register, sale_number}, texts);
  // Checked after the call because the package may replace the reply with any JSON value.
  if (!texts.is_array() || texts.as_array().items.size() != 3) {
    throw Error(
        "partner entry point NFCeOnline returned a reply that is not an array of three texts");
  }
  // Each text is read back through as_string, so the caller's variables always end up holding
  // text.
  reply_text1 = Variant(texts[0].as_string());
  reply_text2 = Variant(texts[1].as_string());
  reply_text3 = Variant(texts[2].as_string());
  return result;
}

std::string gerarChaveAcessoNFCe(const Variant& state_code, const Variant& registration_number,
                                 const Variant& series, const Variant& invoice_number,
                                 const Variant& emission_kind, const Variant& numeric_code,
                                 const Variant& emission_time) {
  const PartnerPackages::Answer answer =
      call(Entry::gerarChaveAcessoNFCe, {state_code, registration_number, series, invoice_number,
                                         emission_kind, numeric_code, emission_time});
  // A false answer, no reply at all, or a reply that is not a string all mean there is no key.
  if (!answer.result || !answer.reply || !answer.reply->is_string()) {
    throw Error("partner entry point gerarChaveAcessoNFCe returned no access key");
  }
  const std::string text = answer.reply->get<std::string>();
  // Exactly 44 characters, every one a digit; the cast to unsigned char keeps std::isdigit defined
  // for bytes above 127.
  if (text.size() != 44 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    throw Error("partner entry point gerarChaveAcessoNFCe returned '" + text +
                "', which is not a 44-digit access key");
  }
  return text;
}

}  // namespace zel::partner
