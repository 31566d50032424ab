#pragma once

#include <string>

#include "core/variant.h"

namespace zel {

class TrdmFuncoesGeral;

// Loyalty movements of the sale just recorded (ITFIDELIDADE), read from the sale context that
// sale recording left in the module and from the closing's data sets:
//   kind "R": one row per points redemption (cdsResgatePontos), "V" for a voucher redemption;
//   otherwise, when the sale has a consumer and the branch a points campaign in force: an "E"
//   row ("000") for kind "E" with points, one "P" row per order item, and a "D" row ("999") for
//   kind "D" when the order carries a tab discount.
// Item rows are numbered "001", "002", ... within the call, and written in one transaction of
// their own unless the caller holds one. Answers 0 in every case: a failure after the campaign
// query leaves none of the call's rows (in a caller's transaction, the caller decides), is written
// to the sale log and reaches the host (Mensagem, kind 3) naming the sale; a failure of the
// campaign query itself is raised.
double AtualizaPontuacao(TrdmFuncoesGeral& module, const std::string& kind,
                         const std::string& campaign, const std::string& points);

// The branch's online-loyalty campaign in force today and the online-loyalty service address:
// an array 0..1 of [CDCAMPANHA or empty text, CDURLFIDONLINE]. Database errors are raised.
Variant getCampanha(TrdmFuncoesGeral& module, const std::string& branch);

}  // namespace zel
