//===-- ratio_test.cc - the integer "%f" against the host's printf --------===//
#include "platform/ratio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>

#include "tests/support/format_to_buffer.h"

namespace {

using platform::format_ratio;
using platform::RATIO_TEXT_MAX;

std::string ours(uint32_t dividend, uint32_t divisor) {
  char text[RATIO_TEXT_MAX];
  char* end = text + sizeof text;
  return std::string(format_ratio(dividend, divisor, end), end);
}

std::string host(uint32_t dividend, uint32_t divisor) {
  char text[64];
  double quotient = static_cast<double>(dividend) / static_cast<double>(divisor != 0 ? divisor : 1);
  std::snprintf(text, sizeof text, "%f", quotient);
  return text;
}

testing::AssertionResult same_as_host(uint32_t dividend, uint32_t divisor) {
  std::string expected = host(dividend, divisor);
  std::string actual = ours(dividend, divisor);
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << dividend << " / " << divisor << ": ours " << actual << ", host " << expected;
}

// Random numbers of the sizes the tests want, from a fixed seed.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}
  uint64_t wide() { return engine_(); }
  uint32_t word() { return static_cast<uint32_t>(engine_()); }
  /// A number below `limit`.
  uint32_t below(uint32_t limit) { return word() % limit; }
  /// A number of `count` random bits.
  uint32_t bits(unsigned count) { return count >= 32 ? word() : word() & ((1u << count) - 1); }

 private:
  std::mt19937_64 engine_;
};

// Runs `pairs` over `count` draws and stops at the first few mismatches, so
// that a fault shows its examples instead of a million lines.
void expect_same_as_host(size_t count,
                         const std::function<std::pair<uint32_t, uint32_t>()>& pairs) {
  int mismatches = 0;
  for (size_t i = 0; i < count && mismatches < 5; ++i) {
    auto [dividend, divisor] = pairs();
    testing::AssertionResult result = same_as_host(dividend, divisor);
    if (!result) {
      ADD_FAILURE() << result.message();
      ++mismatches;
    }
  }
}

TEST(FormatRatio, PrintsKnownQuotients) {
  struct Case {
    uint32_t dividend;
    uint32_t divisor;
    const char* expected;
  } cases[] = {
      {3, 4, "0.750000"},
      {1, 128, "0.007812"},  // 0.0078125: a tie, to the even 2
      {3, 128, "0.023438"},  // 0.0234375: a tie, to the even 8
      {0, 0, "0.000000"},
      {0, 4294967295u, "0.000000"},
      {7, 0, "7.000000"},  // a divisor of 0 counts as 1
      {4294967295u, 0, "4294967295.000000"},
      {4294967295u, 1, "4294967295.000000"},
      {4294967295u, 4294967295u, "1.000000"},
      {1, 4294967295u, "0.000000"},
      {4294967294u, 4294967295u, "1.000000"},  // the decimals carry into the units
      {4294967295u, 128, "33554431.992188"},
      {2, 3, "0.666667"},
      // Exactly half a millionth, but not a double: the double decides.
      {1, 400000, "0.000003"},   // 2.5e-6 is stored a little above
      {1, 2000000, "0.000000"},  // 5e-7 is stored a little below
      {1000000, 1, "1000000.000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ours(c.dividend, c.divisor), c.expected) << c.dividend << " / " << c.divisor;
}

TEST(FormatRatio, WritesOnlyBeforeItsEnd) {
  for (auto [dividend, divisor] : {std::pair<uint32_t, uint32_t>{4294967295u, 1}, {0, 1}, {1, 3}}) {
    char text[8 + RATIO_TEXT_MAX + 8];
    std::memset(text, '#', sizeof text);
    char* end = text + 8 + RATIO_TEXT_MAX;
    char* first = format_ratio(dividend, divisor, end);
    ASSERT_GE(first, text + 8);
    ASSERT_LT(first, end);
    EXPECT_EQ(std::string(first, end), host(dividend, divisor));
    for (const char* byte = text; byte < first; ++byte) EXPECT_EQ(*byte, '#') << "before";
    for (const char* byte = end; byte < text + sizeof text; ++byte)
      EXPECT_EQ(*byte, '#') << "after";
  }
}

TEST(FormatRatio, MatchesTheHostAtTheExtremes) {
  const uint32_t values[] = {0,          1,          2,          3,         5,          7,
                             10,         127,        128,        129,       65535,      65536,
                             999999,     1000000,    1000001,    2000000,   0x7FFFFFFF, 0x80000000,
                             0x80000001, 0xFFFFFFFD, 0xFFFFFFFE, 0xFFFFFFFF};
  for (uint32_t dividend : values)
    for (uint32_t divisor : values) EXPECT_TRUE(same_as_host(dividend, divisor));
}

// The double's value lies exactly halfway between two six-decimal numbers
// only when it is an odd multiple of 1/128: these must round to even.
TEST(FormatRatio, RoundsDecimalTiesToEven) {
  uint32_t k = 0;
  expect_same_as_host(1 << 17, [&] { return std::pair{k++, uint32_t{128}}; });
  Random random(7);
  // The same ties with large whole parts, and written with larger divisors.
  expect_same_as_host(100000, [&] {
    uint32_t scale = 1 + random.below(4096);
    uint32_t dividend = random.word() / scale;
    return std::pair{dividend * scale, 128 * scale};
  });
  // Quotients with 8 to 31 binary places: no ties, but long exact fractions.
  expect_same_as_host(100000, [&] {
    return std::pair{random.word(), uint32_t{1} << (8 + random.below(24))};
  });
}

// A quotient exactly halfway between two six-decimal numbers, when it is no
// double (its denominator holds a factor 5), prints as its double rounds:
// rounding the exact quotient to even would be wrong half the time.
TEST(FormatRatio, FollowsTheDoubleOnDecimalTiesThatAreNoDouble) {
  Random random(11);
  expect_same_as_host(200000, [&] {
    uint32_t fives = 1;
    for (uint32_t j = 1 + random.below(6); j > 0; --j) fives *= 5;
    uint32_t base = 128 * fives;              // at most 2 000 000
    uint32_t scale = 1 + random.below(2000);  // base * scale < 2^32
    uint32_t divisor = base * scale;
    uint32_t whole = random.below(0xFFFFFFFFu / divisor);
    uint32_t odd = 2 * random.below(base / 2) + 1;
    uint32_t dividend = whole * divisor + odd * scale;
    // And the neighbours of the tie, one unit either side.
    dividend += random.below(3) - 1;
    return std::pair{dividend, divisor};
  });
}

// Quotients a hair away from a number with few binary places (c / 2^k, with
// a * 2^k - c * b = -1 or +1): their doubles round across long runs of equal
// bits, which carries or stops just short of a carry through the fraction.
TEST(FormatRatio, RoundsTheDoubleAcrossLongRunsOfBits) {
  Random random(13);
  expect_same_as_host(200000, [&] {
    uint64_t divisor = random.word() | 1;
    // The inverse of the odd divisor modulo 2^64, by Newton's iteration.
    uint64_t inverse = divisor;
    for (int i = 0; i < 6; ++i) inverse *= 2 - divisor * inverse;
    unsigned places = 16 + random.below(49);
    uint64_t mask = places == 64 ? ~uint64_t{0} : (uint64_t{1} << places) - 1;
    bool below = (random.word() & 1) != 0;
    uint64_t c = (below ? inverse : 0 - inverse) & mask;
    // c * divisor = dividend * 2^places + 1 (below) or - 1 (above).
    unsigned __int128 product = static_cast<unsigned __int128>(c) * divisor;
    product = below ? product - 1 : product + 1;
    return std::pair{static_cast<uint32_t>(product >> places), static_cast<uint32_t>(divisor)};
  });
}

TEST(FormatRatio, MatchesTheHostOnRandomPairs) {
  Random random(17);
  auto near_power = [&] { return (uint32_t{1} << random.below(32)) + random.below(7) - 3; };
  // Full range, both small, lopsided, and near powers of two.
  expect_same_as_host(400000, [&] { return std::pair{random.word(), random.word()}; });
  expect_same_as_host(200000, [&] { return std::pair{random.bits(16), random.bits(16)}; });
  expect_same_as_host(200000, [&] {
    return std::pair{random.bits(random.below(33)), random.bits(random.below(33))};
  });
  expect_same_as_host(200000, [&] { return std::pair{near_power(), near_power()}; });
}

// The ratio as a program prints it, its text through the formatter's "%s",
// against the host printing the double with "%f" in the same place, widths
// included.
TEST(FormatRatio, PrintsThroughPercentSAsTheHostPrintsPercentF) {
  // Our format, then the host's: the program's line, and fields wider than
  // any ratio's text.
  const std::pair<const char*, const char*> uses[] = {
      {"full: %lu, (%s loops)\n", "full: %lu, (%f loops)\n"},
      {"%lu|%20s|", "%lu|%20f|"},
      {"%lu|%-20s|", "%lu|%-20f|"},
  };
  auto same = [](const char* our_format, const char* host_format, uint32_t dividend,
                 uint32_t divisor) {
    char printed[128];
    test_support::format_to_buffer(printed, sizeof printed, our_format, dividend,
                                   ours(dividend, divisor).c_str());
    char expected[128];
    double quotient =
        static_cast<double>(dividend) / static_cast<double>(divisor != 0 ? divisor : 1);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(expected, sizeof expected, host_format, static_cast<unsigned long>(dividend),
                  quotient);
#pragma GCC diagnostic pop
    if (std::string(printed) == expected) return testing::AssertionSuccess();
    return testing::AssertionFailure() << dividend << " / " << divisor << " in \"" << host_format
                                       << "\": ours " << printed << ", host " << expected;
  };
  const uint32_t edges[] = {0,          1,          9,          10,        99,      100,
                            65535,      65536,      999999,     1000000,   9999999, 10000000,
                            0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
  Random random(19);
  for (const auto& [our_format, host_format] : uses) {
    for (uint32_t dividend : edges)
      for (uint32_t divisor : edges) EXPECT_TRUE(same(our_format, host_format, dividend, divisor));
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(same(our_format, host_format, random.bits(random.below(33)),
                       random.bits(random.below(33))));
    }
  }
}

}  // namespace
