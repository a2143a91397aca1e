//===-- ratio.h - "%f" of an unsigned 32-bit quotient, in integer code ----===//
#ifndef PLATFORM_RATIO_H
#define PLATFORM_RATIO_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

/// Longest text format_ratio writes: "4294967295.000000".
constexpr size_t RATIO_TEXT_MAX = 17;

/// Writes dividend / divisor as printf("%f") prints the double nearest to it
/// (correctly rounded division, then six decimals rounded half to even on the
/// double's exact binary value). A divisor of 0 is taken as 1. Uses no
/// floating point. The text goes backwards from `end`, at most
/// RATIO_TEXT_MAX characters and no NUL; returns its first character.
char* format_ratio(uint32_t dividend, uint32_t divisor, char* end);

}  // namespace platform

#endif
