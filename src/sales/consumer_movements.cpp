#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::write_consumer_movements() {}

}  // namespace zel::sales
