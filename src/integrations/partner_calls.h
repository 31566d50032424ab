#pragma once

#include <string>
#include <vector>

#include "core/variant.h"
#include "dataset/client_data_set.h"
#include "integrations/partner_packages.h"

namespace zel::partner {

// The module's side of the partner entry points: variants in, variants out. Every call goes to
// the packages loaded for this process and raises zel::Error when the entry point is unassigned,
// when the partner fails, or when its reply cannot be read; each calling step decides whether
// that failure is swallowed.

// A fresh partner reply array: ten unassigned elements, bounds 0 to 9. Callers set the reply
// variable to it before each generic call unless the step keeps the previous reply on purpose.
Variant fresh_reply();

// The generic shape: `request` is the ordered argument list (its first element names the
// request; a data packet in it, such as the items of a gift-voucher request, goes out as data-set
// JSON), `reply` the reply variable, usually oleRetornoFid, or the closing's output array for
// FixeCRM. The package's reply replaces `reply`. Returns the partner's boolean answer.
bool CallGeneric(Entry entry, const std::vector<Variant>& request, Variant& reply);

// The consumer statement send: the statement rows (a data set, or its data packet), five
// numbers the service reads as zero, the service address, the request name ("VENDA"), and the
// closing's output array as the reply variable. False means the statement service did not take
// the statement.
bool ExtratoConsOnline(const ClientDataSet& statement_rows, const Variant& value1,
                       const Variant& value2, const Variant& value3, const Variant& value4,
                       const Variant& value5, const Variant& service_address,
                       const Variant& request_name, Variant& output);
bool ExtratoConsOnline(const Variant& statement_rows, const Variant& value1, const Variant& value2,
                       const Variant& value3, const Variant& value4, const Variant& value5,
                       const Variant& service_address, const Variant& request_name,
                       Variant& output);

// The central consumer balance updates; no reply variable.
bool AtuSaldoExtCons(const Variant& branch, const Variant& customer, const Variant& consumer);
bool AtuSaldoDebCons(const Variant& branch, const Variant& customer, const Variant& consumer,
                     const Variant& operator_code, const Variant& date);

// The online NFC-e send. The three reply texts travel as the reply variable (the caller clears
// them first) and come back as the partner's texts; False means the invoice was not authorised
// online.
bool NFCeOnline(Variant& reply_text1, Variant& reply_text2, Variant& reply_text3,
                const Variant& branch, const Variant& cash_register, const Variant& sale_number);

// The NFC-e access key, 44 digits. Raises when the partner refuses the arguments or answers
// anything but 44 digits: the key is stored as it comes and its numeric code is cut out of it.
std::string gerarChaveAcessoNFCe(const Variant& state_code, const Variant& registration_number,
                                 const Variant& series, const Variant& invoice_number,
                                 const Variant& emission_kind, const Variant& numeric_code,
                                 const Variant& emission_time);

}  // namespace zel::partner
