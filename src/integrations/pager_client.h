#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// The pager service: after a sale is recorded its order and items are posted to the service,
// which answers with an order identifier and the address of a QR code the customer follows; both
// are stored on the sale. Every step is traced in the pager log.
//
// `result` is the caller's reply array (usually oleRetornoFid, bounds 0 to 9): element 0 receives
// the order identifier, element 1 the QR-code address. An unassigned or non-array value is
// replaced by a fresh 0..9 array first.

// Builds the order document, posts it and reads the answer into `result`. True when the answer
// was read. The service address is CDURLPGEDIG of the general parameters with "order" appended;
// the authorization header value comes from pager_authorization(). Database errors propagate.
bool IntegraPagerDig(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number,
                     Variant& result);

// Reads an answer document into `result`; `ok` becomes true or false.
void getIntePagerDig(const std::string& answer, Variant& result, Variant& ok);

// Stores elements 0 and 1 of `result` on the sale (CDPEDPGEDIG, CDURLQRCODEPGE); IDIMPVENDA stays
// "I" when it was "I" and becomes "A" otherwise. Database errors propagate.
void setIntePagerDig(TrdmFuncoesGeral& module, const std::string& branch,
                     const std::string& cash_register, const std::string& sale_number,
                     const Variant& result);

// The Authorization header value of the pager service: the environment variable ZEL_PAGER_AUTH,
// else the key "PagerAuthorization" of the module's settings file; empty when neither is set.
std::string pager_authorization();

}  // namespace zel
