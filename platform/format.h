//===-- format.h - the one printf-style formatter of both programs --------===//
//
// A small printf subset, freestanding, shared by the hosted and the DOS build:
//
//   %s %d %u %x %X %f %%   with the flags '-', '0' and '#', a field width,
//                          and the length modifier 'l' on d, u, x and X.
//
// Argument types (what va_arg fetches):
//   %d           int            %ld  int32_t
//   %u %x %X     unsigned int   %lu %lx %lX  uint32_t
//   %s           const char*
//   %f           const Ratio*   (see below)
// 'l' always means 32 bits, so "%lu" with a uint32_t prints the same on LP64
// Linux and in the 16-bit build, where long is 32 bits anyway.
//
// %f takes the quotient of two unsigned 32-bit numbers instead of a double:
// the DOS machine may have no floating-point unit. It prints that quotient
// rounded to the nearest double, with six decimals, exactly as the host C
// library's printf("%f") prints the double (see ratio.h). That code lives in
// ratio.cc, which only a program that prints a ratio needs to link: without
// it, "%f" is a directive the formatter does not know.
//
// A directive the formatter does not know is written out as it stands.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_FORMAT_H
#define PLATFORM_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace platform {

/// Where formatted text goes: a write hook and its context.
struct Sink {
  void (*write)(void* context, const char* bytes, size_t count);
  void* context;
};

/// The argument of %f: dividend / divisor. A divisor of 0 is taken as 1.
struct Ratio {
  uint32_t dividend;
  uint32_t divisor;
};

/// Formats `format` with `args` into `sink`; returns the number of bytes written.
size_t vformat(const Sink& sink, const char* format, va_list args);

/// Like snprintf: writes at most size - 1 bytes and a NUL (when size > 0);
/// returns the length the whole text would have.
/// No printf format attribute: %f and 'l' differ from the C library's.
size_t format_to_buffer(char* buffer, size_t size, const char* format, ...);

}  // namespace platform

#endif
