//===-- text.h - NUL-terminated texts and ASCII case, without a C library -===//
#ifndef PLATFORM_TEXT_H
#define PLATFORM_TEXT_H

#include <stddef.h>

namespace platform {

/// Characters before the terminating NUL.
inline size_t text_length(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

/// 'A' to 'Z' as 'a' to 'z'; every other byte as it is. DOS names ignore
/// the case of these letters only.
constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// 'a' to 'z' as 'A' to 'Z'; every other byte as it is.
constexpr char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace platform

#endif
