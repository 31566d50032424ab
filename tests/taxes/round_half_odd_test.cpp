#include "taxes/round_half_odd.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// The value is scaled by 10^decimals; only an exact half is decided by the parity of the kept
// digit (odd stays, even moves away from zero). Anything else rounds to the nearest.
TEST(RoundHalfOdd, ExactHalvesKeepAnOddDigitAndMoveAnEvenOne) {
  struct Case {
    double value;
    int decimals;
    double expected;
  };
  const Case cases[] = {
      {0.125, 2, 0.13},     // scaled 12.5: 12 is even, moves to 13
      {0.135, 2, 0.13},     // scaled 13.5: 13 is odd, stays
      {-0.125, 2, -0.13},   // scaled -12.5: -12 even, moves away from zero
      {-0.135, 2, -0.13},   // scaled -13.5: -13 odd, stays
      {0.124999, 2, 0.12},  // scaled 12.4999: below the half
      {0.125001, 2, 0.13},  // scaled 12.5001: above the half
      {0.1351, 2, 0.14},    // scaled 13.51: above the half, though 13 is odd
      {2.5, 0, 3},
      {3.5, 0, 3},
      {-2.5, 0, -3},
      {-3.5, 0, -3},
      {0.005, 2, 0.01},  // scaled 0.5: 0 is even
      {0.004, 2, 0},
      {0.0004, 2, 0},
      {9.995, 2, 9.99},   // scaled 999.5: 999 is odd, stays
      {9.9951, 2, 10.0},  // above the half: the carry runs through every digit
      {1.005, 2, 1.01},   // binary 1.00499999…, decimal text 1.005: an exact half
      {8.5677966101694915, 2, 8.57},
      {7, 2, 7},
      {0, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundHalfOdd(c.value, c.decimals), c.expected) << c.value << " to " << c.decimals;
  }
}

}  // namespace
}  // namespace zel
