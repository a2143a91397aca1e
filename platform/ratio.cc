//===-- ratio.cc - "%f" of an unsigned 32-bit quotient, in integer code ---===//
//
// What is printed is what printf("%f", (double)n / (double)d) prints: the
// exact quotient Q = n / d rounded to the nearest double D (ties to even),
// whose exact binary value glibc then rounds to six decimals (ties to even).
// Both roundings are reproduced with integers only, and the first one only
// where it matters:
//
// D lies too close to Q to fall on the other side of any point halfway
// between two six-decimal numbers, unless Q is such a point itself. Say
// 2^e <= Q < 2^(e+1). Then |D - Q| <= 2^(e-53), half the spacing of the
// doubles there. A halfway point is (2k + 1) / (2 * 10^6); unless Q is one,
// Q lies at least 1 / (2 * 10^6 * d) from it, the numerator
// |2 * 10^6 * n - (2k + 1) * d| being a positive integer. As n < 2^32,
// d < 2^(32-e) when e >= 0, and d < 2^32 anyway, so that distance exceeds
// 2^(e-32) / (2 * 10^6) > 2^(e-32-21) = 2^(e-53). Q to six decimals is
// therefore D to six decimals, except on a halfway point.
//
// On a halfway point (e.g. 1 / 400000 = 0.0000025), the double decides: D
// above Q rounds up, D below rounds down, and D = Q (Q has few enough binary
// places, e.g. 1 / 128 = 0.0078125) goes to the even side. Whether D lies
// above Q is the last step of rounding Q to 53 significant bits: long
// division yields the bits of Q one at a time, and the rest r < d after the
// 53rd bit says what was left behind, r / d units of that bit. D is above Q
// when 2r > d. A tie (2r = d) cannot happen: Q would then be an odd number
// of at least 54 bits over a power of two, and that odd number would divide
// n < 2^32. If r becomes 0 first, D = Q.
//
// Arithmetic: 32-bit operations and one 32x32->64 product, so the DOS build
// needs no helper routines.
//===----------------------------------------------------------------------===//
#include "platform/ratio.h"

namespace platform {
namespace {

constexpr unsigned SIGNIFICAND_BITS = 53;
constexpr uint32_t DECIMAL_SCALE = 1000000;  // six decimals

// One step of long division: `rest` becomes 2 * rest + in (in is 0 or 1),
// less the divisor when that fits, which is the quotient bit returned. rest
// stays below the divisor; when doubling it carries out of 32 bits, the
// divisor fits, and subtracting it brings the rest back in range.
bool divide_step(uint32_t& rest, uint32_t divisor, uint32_t in) {
  bool carry = (rest >> 31) != 0;
  rest = rest << 1 | in;
  bool fits = carry || rest >= divisor;
  if (fits) rest -= divisor;
  return fits;
}

// The six decimals of rest / divisor, truncated: rest * 10^6 / divisor,
// leaving the remainder in `rest`. The product's high half is below the
// divisor, so long division takes the 32 bits of its low half, and the
// quotient fits in 32 bits: they leave at the top as the quotient's come in
// at the bottom.
uint32_t truncated_decimals(uint32_t& rest, uint32_t divisor) {
  uint64_t product = uint64_t{rest} * DECIMAL_SCALE;
  rest = static_cast<uint32_t>(product >> 32);
  uint32_t decimals = static_cast<uint32_t>(product);
  for (unsigned i = 0; i < 32; ++i)
    decimals = decimals << 1 | uint32_t{divide_step(rest, divisor, decimals >> 31)};
  return decimals;
}

}  // namespace

char* format_ratio(uint32_t dividend, uint32_t divisor, char* end) {
  if (divisor == 0) divisor = 1;
  uint32_t whole = dividend / divisor;
  uint32_t rest = dividend % divisor;

  // Q's six decimals, and what they left behind, left / divisor millionths,
  // against one half.
  uint32_t left = rest;
  uint32_t decimals = truncated_decimals(left, divisor);
  bool round_up = left > divisor - left;
  if (left == divisor - left) {
    // Q is a halfway point: its bits up to the 53rd significant one, counted
    // from the first 1, and D's side of Q from what is left.
    unsigned significant = 0;
    for (uint32_t bits = whole; bits != 0; bits >>= 1) ++significant;
    while (significant < SIGNIFICAND_BITS && rest != 0) {
      bool bit = divide_step(rest, divisor, 0);
      if (significant != 0 || bit) ++significant;
    }
    round_up = rest > divisor - rest || (rest == 0 && (decimals & 1) != 0);
  }
  if (round_up && ++decimals == DECIMAL_SCALE) {
    decimals = 0;
    ++whole;
  }

  for (unsigned i = 0; i < 6; ++i) {
    *--end = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  *--end = '.';
  do {
    *--end = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  return end;
}

}  // namespace platform
