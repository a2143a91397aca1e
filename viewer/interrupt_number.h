//===-- interrupt_number.h - the interrupt number argument ----------------===//
#ifndef VIEWER_INTERRUPT_NUMBER_H
#define VIEWER_INTERRUPT_NUMBER_H

#include <stdint.h>

namespace viewer {

/// "0x" and hexadecimal digits, or a decimal number with optional leading
/// blanks and sign; the value is taken modulo 65536.
uint16_t parse_interrupt_number(const char* argument);

/// Hexadecimal digits up to the first other character; bytes are read by
/// their low seven bits, a lower-case 'x' is skipped anywhere, and only the
/// last four digits count.
uint16_t parse_hex_number(const char* text);

}  // namespace viewer

#endif
