#pragma once

#include <string>

#include "closing/closing_params.h"
#include "core/variant.h"

namespace zel {

class ClientDataSet;
class TrdmFuncoesGeral;

// Hands a failure that happened after the sale was committed to the sale log and to the host
// (Mensagem kind 3), naming the sale and the step. The sale stands whatever failed: the closing
// still answers its number, so a front end never closes the order a second time.
void report_after_commit(const std::string& sale_number, const std::string& step,
                         const std::string& cause);

// What a partner left in its reply variable, written into the closing's output array from
// element 1 on. Element 0 holds the sale's loyalty points and the NFC-e texts are written after
// the partners, so a partner answering there must neither take the points' place nor shorten
// the array the host gave: the array only grows to hold a longer reply.
void reply_into_output(const Variant& reply, Variant& output);

// What follows the commit of a closing: the central consumer balance and debit, the statement
// send, the loyalty partners (4ALL, UDS, online loyalty, Olga, FixeCRM), the promotion cart, the
// pager, the gift voucher and banking-card confirmations, the loyalty points, the online NFC-e
// send and the cash-back platform.
// Every step runs after the commit and none can undo the sale; each runs on its own, so one
// step's failure is reported (report_after_commit) and the next step still runs.
class PostClosingIntegrations {
 public:
  // `statement_rows` are the sale's consumer-statement rows read before the commit (null when the
  // online statement is off); `output` is the closing's output array: element 0 receives the
  // loyalty points and elements 1 to 3 the NFC-e reply texts.
  PostClosingIntegrations(TrdmFuncoesGeral& module, const ClosingParams& params,
                          std::string sale_number, const ClientDataSet* statement_rows,
                          Variant& output);

  void run();

 private:
  // Runs one step; a failure is reported and swallowed.
  template <class Step>
  void step(const char* name, Step body);

  void central_consumer_statement();
  void central_consumer_debit();
  void statement_send();
  void loyalty_4all();
  void loyalty_uds();
  void promotion_cart();
  void online_loyalty_balance();
  void pager();
  void gift_voucher();
  void core_banking();
  void core_banking_stage(const char* request);
  void loyalty_points();
  void olga_loyalty();
  void fixe_crm();
  void nfce_send();
  void cashback();
  bool cashback_attempt(const std::string& operation, const std::string& sale_number,
                        std::string& cause);

  // A store parameter of the branch's PARAVEND row; a switch is on when it holds "S".
  std::string store_parameter(const std::string& column) const;
  bool switch_on(const std::string& column) const { return store_parameter(column) == "S"; }
  // A per-order column of the items (every item row carries the order's header columns); empty
  // text when the front end did not send it.
  std::string order_column(const std::string& column) const;
  // An amount of the order that goes to a partner: 0 when the order has none. An amount that does
  // not read as a number is reported as a failure of `step` and answers false: it is not sent.
  bool amount(const char* column, const char* step, double& value) const;

  TrdmFuncoesGeral& module_;
  const ClosingParams& params_;
  const std::string sale_number_;
  const ClientDataSet* statement_rows_;
  Variant& output_;
};

}  // namespace zel
