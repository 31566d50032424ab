#pragma once

namespace zel {

// Rounding to `decimals` places used by the Signature electronic-invoice integration: to the
// nearest, and on an exact half the last kept digit stays when it is odd and otherwise moves one
// away from zero (0.125 → 0.13, 0.135 → 0.13, -0.125 → -0.13). The invoices that integration
// issues are checked against this rule, so the tie must not follow ABNT or half-up.
//
// The half is decided on the value's 15-significant-digit decimal text, as every other rounding of
// the system, so 1.005 is an exact half (→ 1.01) although its binary value is just below it.
double RoundHalfOdd(double value, int decimals);

}  // namespace zel
