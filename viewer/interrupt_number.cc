//===-- interrupt_number.cc - the interrupt number argument ---------------===//
#include "viewer/interrupt_number.h"

#include "platform/text.h"

namespace viewer {
namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Leading blanks are skipped, then an optional sign, then digits up to the first other character;
// the value wraps, so "-1" gives 0 - 1 = FFFF.
uint16_t parse_decimal_number(const char* text) {
  while (is_blank(*text)) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint16_t value = 0;  // modulo 65536 all along
  for (; *text >= '0' && *text <= '9'; ++text)
    value = static_cast<uint16_t>(value * 10 + (*text - '0'));
  return negative ? static_cast<uint16_t>(0 - value) : value;
}

}  // namespace

uint16_t parse_hex_number(const char* text) {
  uint16_t value = 0;
  for (; *text != '\0'; ++text) {
    char c = static_cast<char>(*text & 0x7F);
    if (c == 'x') continue;
    int digit = platform::hex_digit_value(c);
    if (digit < 0) break;
    // Each digit shifts older ones out of the top, so "12345" keeps only 2345h.
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

uint16_t parse_interrupt_number(const char* argument) {
  // Only a lower-case "0x" selects hexadecimal; "0X60" goes to the decimal parser, which stops at
  // 'X' and gives 0.
  if (argument[0] == '0' && argument[1] == 'x') return parse_hex_number(argument + 2);
  return parse_decimal_number(argument);
}

}  // namespace viewer
