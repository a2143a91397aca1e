//===-- printed.h - what the host C library's printf makes of a format ---===//
//
// The fuzz targets' models print their expected reports with the C library,
// so that the programs' own formatter is held against it.
//===----------------------------------------------------------------------===//
#ifndef TESTS_FUZZ_PRINTED_H
#define TESTS_FUZZ_PRINTED_H

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "tests/fuzz/check.h"

std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The text vsnprintf gives; a line of the reports fits 512 bytes.
inline std::string printed(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CHECK(length >= 0 && static_cast<size_t>(length) < sizeof text);
  return std::string(text, static_cast<size_t>(length));
}

#endif
