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

/// The value of a hexadecimal digit of either case, or -1 for a character
/// that is none.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 5 turns 'A'-'F' into 'a'-'f' and brings no other
  // character there.
  c = static_cast<char>(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace platform

#endif
