// Fiscal coupon numbering of the header: the printer's history read from the database.
#include "sales/coupon_rules.h"
#include "sales/parameter_log.h"
#include "sales/sale_recorder.h"

namespace zel::sales {

namespace {

// Returns an empty string both when the query found no row and when the column is empty, so the
// coupon rules cannot tell these two cases apart.
std::string first_text(const db::Query& query, const std::string& column) {
  return query.eof() ? std::string() : query.as_string(column);
}

}  // namespace

std::optional<std::string> SaleRecorder::header_coupon_number() {
  CouponLookups lookups;
  // Each lookup is a lambda that runs only when coupon_number calls it, so a query is opened only
  // for the lookups that coupon_number asks for.
  lookups.last_sale_coupon = [this] {
    db::Query& q = statement("adqUltCupom");
    q.set_param("P_CDFILIAL", branch_);
    q.set_param("P_CDCAIXA", request_.CDCAIXA);
    q.set_param("P_NRSERIEIMPVND", request_.NRSERIEIMPVND);
    open(q);
    return first_text(q, "NRCUPOMFIS");
  };
  // Shared by the two printer-document lookups, which differ only in the statement name. Both bind
  // the printer series to P_NRSERIEECF and read NRCUPOMNF.
  auto printer_document = [this](const char* name) {
    db::Query& q = statement(name);
    q.set_param("P_NRSERIEECF", request_.NRSERIEIMPVND);
    open(q);
    return first_text(q, "NRCUPOMNF");
  };
  // Captured by copy. The copies still reach the recorder through the captured this, so they must
  // be used while it lives, as they are within coupon_number.
  lookups.last_document_counter = [=] { return printer_document("adqUltCupomNF"); };
  lookups.last_voucher_counter = [=] { return printer_document("adqUltCCNF"); };
  return coupon_number(request_.reported_coupon, request_.emission_mode, lookups, log_line);
}

std::optional<std::string> SaleRecorder::header_coupon_counter() {
  CouponLookups lookups;
  lookups.last_sale_coupon_count = [this](const std::string& below) {
    // An empty bound picks the unbounded statement. Any other value picks the Below variant and is
    // bound to P_NRCONTCUPOMFISC, which only that variant is given.
    db::Query& q = statement(below.empty() ? "adqUltCCF" : "adqUltCCFBelow");
    q.set_param("P_CDFILIAL", branch_);
    q.set_param("P_CDCAIXA", request_.CDCAIXA);
    q.set_param("P_NRSERIEIMPVND", request_.NRSERIEIMPVND);
    if (!below.empty()) q.set_param("P_NRCONTCUPOMFISC", below);
    open(q);
    return first_text(q, "NRCONTCUPOMFISC");
  };
  return coupon_counter(request_.reported_coupon_counter, request_.emission_mode, lookups,
                        log_line);
}

}  // namespace zel::sales
