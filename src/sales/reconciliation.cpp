#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::reconcile_with_cash() {}

void SaleRecorder::record_returns() {}

}  // namespace zel::sales
