//===-- interrupt_number_test.cc - reading the interrupt number argument --===//
#include "viewer/interrupt_number.h"

#include <gtest/gtest.h>

namespace {

struct ParseCase {
  const char* argument;
  uint16_t expected;
};

class ParseInterruptNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseInterruptNumber, GivesTheValue) {
  EXPECT_EQ(viewer::parse_interrupt_number(GetParam().argument), GetParam().expected)
      << "argument \"" << GetParam().argument << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParseInterruptNumber,
    testing::Values(
        // The forms that all select interrupt 96.
        ParseCase{"0x60", 0x60}, ParseCase{"0x6x0", 0x60}, ParseCase{"0xx60", 0x60},
        ParseCase{"0x60x", 0x60}, ParseCase{"96", 96}, ParseCase{"+96", 96}, ParseCase{"96abc", 96},
        ParseCase{"  96", 96}, ParseCase{"\t\n\v\f\r 96", 96}, ParseCase{"0x6F", 0x6F},
        ParseCase{"0xAbC", 0xABC},
        // Hexadecimal reading stops at the first non-digit.
        ParseCase{"0x", 0}, ParseCase{"0x6g", 6}, ParseCase{"0x6 0", 6}, ParseCase{"0x-1", 0},
        // Only the last four hexadecimal digits count.
        ParseCase{"0x12345", 0x2345}, ParseCase{"0xfffff", 0xFFFF}, ParseCase{"0x1000060", 0x0060},
        // "0X" is no prefix: decimal "0", then the reading stops at 'X'.
        ParseCase{"0X60", 0}, ParseCase{"0", 0}, ParseCase{"", 0}, ParseCase{"x60", 0},
        ParseCase{" 0x60", 0},
        // A blank between the sign and the digits ends the number.
        ParseCase{"- 5", 0}, ParseCase{"+ 5", 0}, ParseCase{"--5", 0},
        // Decimal values wrap modulo 65536; negative ones from the top.
        ParseCase{"-1", 65535}, ParseCase{"-96", 65440}, ParseCase{"65535", 65535},
        ParseCase{"65536", 0}, ParseCase{"65632", 96}, ParseCase{"-65536", 0},
        ParseCase{"4294967392", 96}, ParseCase{"00096", 96}, ParseCase{"255", 255},
        ParseCase{"256", 256}));

class ParseHexNumber : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexNumber, GivesTheValue) {
  EXPECT_EQ(viewer::parse_hex_number(GetParam().argument), GetParam().expected)
      << "text \"" << GetParam().argument << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Digits, ParseHexNumber,
    testing::Values(ParseCase{"", 0}, ParseCase{"0", 0}, ParseCase{"60", 0x60}, ParseCase{"x", 0},
                    ParseCase{"xxx7xx", 7}, ParseCase{"aF", 0xAF},
                    // An upper-case X is no skipped letter: it ends the reading.
                    ParseCase{"6X0", 6}, ParseCase{"g1", 0}, ParseCase{"1 2", 1},
                    ParseCase{"123456789", 0x6789},
                    // Bytes are read by their low seven bits: 0xB1 is '1', 0xE1 'a',
                    // 0xF8 'x'; 0x80 is a NUL and ends the reading.
                    ParseCase{"\xB1", 1}, ParseCase{"6\xB0", 0x60}, ParseCase{"\xE1\xE2", 0xAB},
                    ParseCase{"6\xF8"
                              "0",
                              0x60},
                    ParseCase{"6\x80"
                              "0",
                              6}));

TEST(ParseInterruptNumber, HighBitBytesCountAsDigitsOnlyAfterThePrefix) {
  EXPECT_EQ(viewer::parse_interrupt_number("0x\xB6\xB0"), 0x60);
  // Decimal reading takes ASCII digits only.
  EXPECT_EQ(viewer::parse_interrupt_number("\xB9\xB6"), 0);
  EXPECT_EQ(viewer::parse_interrupt_number("9\xB6"), 9);
}

}  // namespace
