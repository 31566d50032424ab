#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::write_cancelled_items() {}

void SaleRecorder::write_given_up_items() {}

}  // namespace zel::sales
