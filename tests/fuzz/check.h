//===-- check.h - a property that must hold, or the fuzzer stops ----------===//
#ifndef TESTS_FUZZ_CHECK_H
#define TESTS_FUZZ_CHECK_H

#include <stdio.h>
#include <stdlib.h>

/// Unlike assert, never compiled out; the abort is the fuzzer's crash.
#define CHECK(condition)                                                               \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                         \
    }                                                                                  \
  } while (0)

/// Two texts that must be equal; both are shown when they are not.
#define CHECK_TEXT(actual, expected)                                               \
  do {                                                                             \
    if ((actual) != (expected)) {                                                  \
      fprintf(stderr,                                                              \
              "%s:%d: property failed: %s == %s\n--- got:\n%s\n"                   \
              "--- expected:\n%s\n",                                               \
              __FILE__, __LINE__, #actual, #expected, std::string(actual).c_str(), \
              std::string(expected).c_str());                                      \
      abort();                                                                     \
    }                                                                              \
  } while (0)

#endif
