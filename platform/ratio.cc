//===-- ratio.cc - "%f" of an unsigned 32-bit quotient, in integer code ---===//
#include "platform/ratio.h"

namespace platform {

// Placeholder until the exact version lands: integer part only.
size_t format_ratio(uint32_t dividend, uint32_t divisor, char* text) {
  if (divisor == 0) divisor = 1;
  uint32_t whole = dividend / divisor;
  char digits[10];
  size_t n = 0;
  do { digits[n++] = static_cast<char>('0' + whole % 10); whole /= 10; } while (whole);
  size_t length = 0;
  while (n > 0) text[length++] = digits[--n];
  const char* zeros = ".000000";
  for (size_t i = 0; i < 7; ++i) text[length++] = zeros[i];
  return length;
}

}  // namespace platform
