#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::write_promotions_and_invoice() {}

}  // namespace zel::sales
