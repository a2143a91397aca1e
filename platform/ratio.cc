//===-- ratio.cc - "%f" of an unsigned 32-bit quotient, in integer code ---===//
//
// What is printed is what printf("%f", (double)n / (double)d) prints. That
// takes two roundings, and both are reproduced exactly, with integers only:
//
// 1. The division. n and d are below 2^32 < 2^53, so both convert to double
//    exactly, and IEEE division rounds the exact quotient Q = n / d to the
//    nearest double D, ties to even. Q lies in [2^-32, 2^32) or is 0, far
//    from overflow and from subnormals, so D is Q rounded to 53 significant
//    bits. Long division produces the bits of Q one at a time into a 32.96
//    fixed-point number: n / d is its whole part, and the fraction bits
//    follow, most significant first. The remainder
//    r < d after the last bit taken says exactly what was left behind: the
//    rest of Q beyond that bit is r / d units of it. So the result rounds up
//    when 2r > d. A tie (2r = d) cannot happen: Q would then be an odd
//    number of at least 54 bits over a power of two, and that odd number
//    would divide n < 2^32. If r becomes 0 earlier, Q is exact and nothing
//    is rounded.
//    Room: the first 1 bit of Q sits at 2^-32 or above, so the 53rd and last
//    bit sits at 2^-84 or above, inside the 96 fraction bits.
//    Rounding up can carry into the whole part, but never past 2^32 - 1: Q
//    is at most 2^32 - 1, which is a double, and rounding is monotonic.
//
// 2. The printing. glibc prints the exact binary value of D, rounded to six
//    decimals in the current rounding mode: to nearest, ties to even (3/4 is
//    0.750000, 1/128 = 0.0078125 is 0.007812). The 96-bit fraction F of D
//    times 10^6 is F * 10^6 / 2^96: its integer part (the carry out of the
//    top limb) is the six decimals truncated, and the 96 bits left are what
//    was cut off, compared with one half (2^95) to round. Six decimals that
//    round up to 10^6 carry into the whole part; D is then below 2^32 - 1
//    (else its fraction would be 0), so the whole part still fits.
//
// Rounding the exact quotient to six decimals in one step would not do: it
// differs from the double when Q sits on a decimal tie that is no double,
// e.g. 1/400000 = 0.0000025, whose double is slightly above and prints as
// 0.000003.
//
// Arithmetic: 32-bit operations and 32x32->64 products only, so the DOS
// build needs no helper routines.
//===----------------------------------------------------------------------===//
#include "platform/ratio.h"

namespace platform {
namespace {

constexpr unsigned SIGNIFICAND_BITS = 53;
constexpr uint32_t TOP_BIT = 0x80000000u;
constexpr uint32_t DECIMAL_SCALE = 1000000;  // six decimals

}  // namespace

size_t format_ratio(uint32_t dividend, uint32_t divisor, char* text) {
  if (divisor == 0) divisor = 1;
  // The quotient in 32.96 fixed point, most significant limb first: the
  // whole part, then the fraction.
  uint32_t number[4] = {dividend / divisor, 0, 0, 0};
  uint32_t rest = dividend % divisor;

  unsigned significant = 0;
  for (uint32_t bits = number[0]; bits != 0; bits >>= 1) ++significant;

  unsigned position = 32;  // of the next bit, counted from the top
  while (significant < SIGNIFICAND_BITS && rest != 0) {
    // Twice the rest against the divisor, in 32 bits: rest < divisor, so
    // 2 * rest >= divisor exactly when rest >= divisor - rest, and both the
    // doubled rest below the divisor and the one less the divisor fit.
    uint32_t gap = divisor - rest;
    bool bit = rest >= gap;
    if (bit) number[position / 32] |= TOP_BIT >> (position % 32);
    rest = bit ? rest - gap : rest << 1;
    ++position;
    if (significant != 0 || bit) ++significant;
  }

  // With rest != 0 the loop ran (the whole part has at most 32 bits), so a
  // last bit was taken. Adding one unit of it carries upward; never out of
  // the whole part.
  if (rest > divisor - rest) {
    unsigned last = position - 1;
    uint32_t amount = TOP_BIT >> (last % 32);
    for (unsigned i = last / 32;; --i) {
      number[i] += amount;
      if (number[i] >= amount) break;
      amount = 1;
    }
  }

  // fraction * 10^6, from the lowest limb up: the carry out is the decimals.
  uint32_t decimals = 0;
  for (unsigned i = 3; i > 0; --i) {
    uint64_t product = uint64_t{number[i]} * DECIMAL_SCALE + decimals;
    number[i] = static_cast<uint32_t>(product);
    decimals = static_cast<uint32_t>(product >> 32);
  }
  // What was cut off against one half, 2^95; a tie goes to the even side.
  bool below_rest = (number[2] | number[3]) != 0;
  if (number[1] > TOP_BIT || (number[1] == TOP_BIT && (below_rest || (decimals & 1) != 0)))
    ++decimals;
  uint32_t whole = number[0];
  if (decimals == DECIMAL_SCALE) {
    decimals = 0;
    ++whole;
  }

  // Integer digits backwards into a scratch area, then in order.
  char digits[10];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  size_t length = 0;
  while (count > 0) text[length++] = digits[--count];
  text[length++] = '.';
  for (unsigned i = 6; i-- > 0;) {
    text[length + i] = static_cast<char>('0' + decimals % 10);
    decimals /= 10;
  }
  return length + 6;
}

}  // namespace platform
