#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::write_totals_and_cash() {}

}  // namespace zel::sales
