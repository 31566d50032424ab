#include "sales/sale_recorder.h"

namespace zel::sales {

void SaleRecorder::correct_residues() {}

}  // namespace zel::sales
