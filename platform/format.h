//===-- format.h - the one printf-style formatter of both programs --------===//
//
// A small printf subset, freestanding, shared by the hosted and the DOS build:
//
//   %s %d %u %x %X %%   with the flags '-', '0' and '#', a field width,
//                       and the length modifier 'l' on d, u, x and X.
//
// Argument types (what va_arg fetches):
//   %d           int            %ld  int32_t
//   %u %x %X     unsigned int   %lu %lx %lX  uint32_t
//   %s           const char*
// 'l' always means 32 bits, so "%lu" with a uint32_t prints the same on LP64
// Linux and in the 16-bit build, where long is 32 bits anyway.
//
// There is no %f: the DOS machine may have no floating-point unit. A
// quotient is written into a buffer by format_ratio (ratio.h), as printf's
// "%f" would print it, and printed with %s.
//
// A directive the formatter does not know is written out as it stands.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_FORMAT_H
#define PLATFORM_FORMAT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace platform {

/// Where formatted text goes: a write hook and its context. The hook must
/// accept a count of 0: the formatter passes empty pieces (an empty run of
/// literal text, prefix or %s) without filtering them out.
struct Sink {
  void (*write)(void* context, const char* bytes, size_t count);
  void* context;
};

/// The most bytes that `format` can make when no %s argument is longer than
/// `text_max`: for sizing buffers at compile time. Every number counts as
/// its widest 32-bit form, and an unknown directive as the text it is.
constexpr size_t formatted_length_max(const char* format, size_t text_max) {
  size_t length = 0;
  while (*format != '\0') {
    if (*format++ != '%') {
      ++length;
      continue;
    }
    const char* directive = format;
    bool alternate = false;
    while (*format == '-' || *format == '0' || *format == '#')
      alternate = *format++ == '#' || alternate;
    size_t width = 0;
    while (*format >= '0' && *format <= '9') width = width * 10 + size_t(*format++ - '0');
    if (*format == 'l') ++format;
    size_t body;
    switch (*format) {
      case 's':
        body = text_max;
        break;
      case 'd':
        body = 11;
        break;  // "-2147483648"
      case 'u':
        body = 10;
        break;  // "4294967295"
      case 'x':
      case 'X':
        body = alternate ? 10 : 8;
        break;  // "0xffffffff"
      case '%':
        body = 1;
        break;
      default:  // written as it stands: its '%', then the rest as text
        format = directive;
        ++length;
        continue;
    }
    ++format;
    length += width > body ? width : body;
  }
  return length;
}

/// Formats `format` with `args` into `sink`.
void vformat(const Sink& sink, const char* format, va_list args);

}  // namespace platform

#endif
