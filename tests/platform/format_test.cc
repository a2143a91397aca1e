//===-- format_test.cc - the formatter against the host's snprintf --------===//
#include "platform/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/limits.h"
#include "tests/support/format_to_buffer.h"

namespace {

using test_support::format_to_buffer;

// The kinds of argument our formats take. Each knows what our formatter is
// given and what the host printf is given for the same directive: "%lu" takes
// a uint32_t here and an unsigned long there.
struct Uint {
  unsigned value;
  unsigned ours() const { return value; }
  unsigned host() const { return value; }
  std::string describe() const { return std::to_string(value); }
};
struct Int {
  int value;
  int ours() const { return value; }
  int host() const { return value; }
  std::string describe() const { return std::to_string(value); }
};
struct Dword {
  uint32_t value;
  uint32_t ours() const { return value; }
  unsigned long host() const { return value; }
  std::string describe() const { return std::to_string(value) + "l"; }
};
struct SignedDword {
  int32_t value;
  int32_t ours() const { return value; }
  long host() const { return value; }
  std::string describe() const { return std::to_string(value) + "l"; }
};
struct Text {
  const char* value;
  const char* ours() const { return value; }
  const char* host() const { return value; }
  std::string describe() const { return '"' + std::string(value) + '"'; }
};

std::string escaped(const char* text) {
  std::string result;
  for (; *text != '\0'; ++text)
    result += *text == '\n' ? std::string("\\n") : std::string(1, *text);
  return result;
}

constexpr size_t ROOMY = 512;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

// Formats with both, in a roomy buffer, and compares text and length.
template <typename... Args>
testing::AssertionResult same_as_host(const char* format, const Args&... args) {
  char ours[ROOMY];
  char host[ROOMY];
  size_t our_length = format_to_buffer(ours, sizeof ours, format, args.ours()...);
  int host_length = std::snprintf(host, sizeof host, format, args.host()...);
  if (host_length >= 0 && our_length == static_cast<size_t>(host_length) &&
      std::strcmp(ours, host) == 0)
    return testing::AssertionSuccess();
  std::string arguments;
  ((arguments += " " + args.describe()), ...);
  return testing::AssertionFailure()
         << "format \"" << escaped(format) << "\" with" << arguments << "\n  ours: \""
         << escaped(ours) << "\" (" << our_length << ")"
         << "\n  host: \"" << escaped(host) << "\" (" << host_length << ")";
}

#pragma GCC diagnostic pop

// Values to try: first every edge value in turn, then random ones.
class Values {
 public:
  explicit Values(uint32_t seed) : random_(seed) {}

  void start_round(unsigned round, bool edges_only) {
    round_ = round;
    drawn_ = 0;
    edges_only_ = edges_only;
  }

  template <typename Kind>
  Kind next();

 private:
  // The edge value for this draw: neighbouring arguments get different ones.
  template <typename T>
  T edge(const std::vector<T>& values) {
    return values[(round_ + drawn_++ * 7) % values.size()];
  }

  // A random number of random bits, so that short values are common too.
  uint32_t random_bits() {
    unsigned width = static_cast<unsigned>(random_() % 33);
    uint32_t value = static_cast<uint32_t>(random_());
    return width == 32 ? value : value & ((uint32_t{1} << width) - 1);
  }

  std::mt19937 random_;
  unsigned round_ = 0;
  unsigned drawn_ = 0;
  bool edges_only_ = true;
};

// 0, 1, the largest 16-bit and 32-bit values, the values around each change
// in digit count, and the sign bit.
const std::vector<uint32_t> EDGE_NUMBERS = {
    0,       1,       9,       10,       15,         16,         99,         100,       255,
    256,     999,     4095,    4096,     9999,       65535,      65536,      99999,     100000,
    1048575, 1048576, 9999999, 10000000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

template <>
Uint Values::next<Uint>() {
  return {edges_only_ ? edge(EDGE_NUMBERS) : random_bits()};
}

template <>
Dword Values::next<Dword>() {
  return {edges_only_ ? edge(EDGE_NUMBERS) : random_bits()};
}

template <>
Int Values::next<Int>() {
  static const std::vector<int> edges = {0,     1,     -1,     9,       -9,      10,         -10,
                                         32767, 65535, -65536, INT_MAX, INT_MIN, INT_MIN + 1};
  return {edges_only_ ? edge(edges) : static_cast<int>(random_bits())};
}

template <>
SignedDword Values::next<SignedDword>() {
  return {static_cast<int32_t>(next<Dword>().value)};
}

template <>
Text Values::next<Text>() {
  // Empty, short, exactly the widest field (20), and longer than any field.
  static const std::vector<const char*> names = {
      "",
      "a",
      "prog.exe",
      "12345678901234567890",
      "123456789012345678901",
      "a_rather_long_program_name.exe",
      "%d is not a directive here",
      "c:\\tools\\with\\a\\very\\deep\\directory\\tree\\and\\a\\long\\name.exe"};
  if (edges_only_) return {edge(names)};
  return {names[random_() % names.size()]};
}

// One format string and the kinds of its arguments.
struct FormatUse {
  const char* format;
  testing::AssertionResult (*check)(const char* format, Values& values);
};

template <typename... Kinds>
testing::AssertionResult check_with(const char* format, Values& values) {
  // Braced initialisation draws the values from left to right.
  std::tuple<Kinds...> arguments{values.next<Kinds>()...};
  return std::apply([format](const Kinds&... args) { return same_as_host(format, args...); },
                    arguments);
}

using U = Uint;
using D = Dword;

// Each directive the programs use, with the flags, width and length they
// use it with, between literal text. The programs' own format strings are
// not copied here: the end-to-end tables (tests/e2e) check every text the
// programs print against hand-written output.
const FormatUse PROGRAM_DIRECTIVES[] = {
    {"Bad int no %#x\n", check_with<U>},
    {"at %4x:%4x\n", check_with<U, U>},
    {"at %04x:%04x\n", check_with<U, U>},
    {"entries: %d\n", check_with<Int>},
    {"%02x:%02x  %2x  %u\n", check_with<U, U, U, U>},
    {"full: %lu, (%s loops)\n", check_with<D, Text>},
    {"image %s\n", check_with<Text>},
    {"%s %s\n", check_with<Text, Text>},
    {"\n%-20s   (hex)\n", check_with<Text>},
    {" size  %5lX    %7lu\n", check_with<D, D>},
    {" para  %4X    %7u\n", check_with<U, U>},
    {" CS:IP %04X:%04X    %7u\n", check_with<U, U, U>},
};

// The rest of what the formatter offers: flags, widths and conversions in
// combinations the programs do not use today.
const FormatUse OTHER_FORMATS[] = {
    {"%d|%5d|%-5d|%05d|%-05d|%ld", check_with<Int, Int, Int, Int, Int, SignedDword>},
    {"%u|%x|%X|%#x|%#X|%#06x|%#-8X|%-4x|", check_with<U, U, U, U, U, U, U, U>},
    {"%lu|%lx|%lX|%#lx|%012lu|%-12lX|", check_with<D, D, D, D, D, D>},
    {"%s|%12s|%-12s|%012s|", check_with<Text, Text, Text, Text>},
    {"100%% %%%d%%", check_with<Int>},
    {"", check_with<>},
};

void check_all(const FormatUse* uses, size_t count) {
  Values values(20240601);
  for (size_t i = 0; i < count; ++i) {
    const FormatUse& use = uses[i];
    // Edge values: enough rounds that every argument meets every edge value.
    for (unsigned round = 0; round < 64; ++round) {
      values.start_round(round, true);
      ASSERT_TRUE(use.check(use.format, values));
    }
    for (unsigned round = 0; round < 3000; ++round) {
      values.start_round(round, false);
      ASSERT_TRUE(use.check(use.format, values));
    }
  }
}

TEST(FormatToBuffer, PrintsEveryDirectiveOfTheProgramsLikeTheHost) {
  check_all(PROGRAM_DIRECTIVES, std::size(PROGRAM_DIRECTIVES));
}

TEST(FormatToBuffer, PrintsFlagsAndWidthsLikeTheHost) {
  check_all(OTHER_FORMATS, std::size(OTHER_FORMATS));
}

TEST(FormatToBuffer, WritesAnUnknownDirectiveAsItStands) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"%q", "%q"},   {"a%5qb", "a%5qb"}, {"%ls|%d", "%ls|7"}, {"%lf", "%lf"},
      {"50%", "50%"}, {"%-", "%-"},       {"%c%d", "%c7"},
  };
  for (const Case& c : cases) {
    char text[64];
    size_t length = format_to_buffer(text, sizeof text, c.format, 7);
    EXPECT_STREQ(text, c.expected) << c.format;
    EXPECT_EQ(length, std::strlen(c.expected)) << c.format;
  }
}

// A width beyond what our formats use stops growing at the cap rather than
// wrapping round to a narrow field: 65537 would wrap to 1 in 16 bits, and
// 4294967297 to 1 in 32.
TEST(FormatToBuffer, AStrayLongWidthStaysWide) {
  for (const char* format : {"%65537u", "%4294967297u", "%-65537u|"}) {
    size_t length = format_to_buffer(nullptr, 0, format, 5u);
    EXPECT_GE(length, platform::FORMAT_WIDTH_MAX) << format;
  }
}

// Below the point where the cap stops a width taking digits, and at it, a
// width pads as the host's printf pads.
TEST(FormatToBuffer, WidthsUpToFourDigitsPadLikeTheHost) {
  for (const char* format : {"%999u|", "%1000u|", "%-1001u|", "%09999u|", "%#1000x|"}) {
    std::vector<char> ours(10016);
    std::vector<char> host(10016);
    size_t length = format_to_buffer(ours.data(), ours.size(), format, 42u);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int host_length = std::snprintf(host.data(), host.size(), format, 42u);
#pragma GCC diagnostic pop
    EXPECT_EQ(length, static_cast<size_t>(host_length)) << format;
    EXPECT_EQ(ours, host) << format;
  }
}

TEST(FormatToBuffer, TruncatesLikeSnprintfAndStaysInsideTheBuffer) {
  const char* format = "\n%-20s          (hex)      (dec)\n";
  const char* name = "prog.exe";
  char host[ROOMY];
  const size_t full = static_cast<size_t>(std::snprintf(host, sizeof host, format, name));
  constexpr char CANARY = '\x5A';
  // Every size from none at all to more than enough, exact fit included.
  for (size_t size = 0; size <= full + 2; ++size) {
    std::vector<char> ours(full + 8, CANARY);
    std::vector<char> expected(full + 8, CANARY);
    size_t length = format_to_buffer(ours.data(), size, format, name);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(expected.data(), size, format, name);
#pragma GCC diagnostic pop
    EXPECT_EQ(length, full) << "size " << size;
    EXPECT_EQ(ours, expected) << "size " << size;
  }
  // With no room at all, the buffer is not touched, so it may be absent.
  EXPECT_EQ(format_to_buffer(nullptr, 0, "%lu", uint32_t{4294967295u}), 10u);
}

TEST(FormattedLengthMax, IsTheLongestTextTheFormatCanMake) {
  // Each with the arguments that make its longest text, which the bound must
  // reach exactly.
  char text[64];
  struct Case {
    const char* format;
    size_t length;
    size_t bound;
  } cases[] = {
      {"%u", format_to_buffer(text, sizeof text, "%u", 4294967295u), 10},
      {"%d", format_to_buffer(text, sizeof text, "%d", INT_MIN), 11},
      {"%#x", format_to_buffer(text, sizeof text, "%#x", 0xFFFFFFFFu), 10},
      {"%5lX", format_to_buffer(text, sizeof text, "%5lX", uint32_t{0xFFFFFFFF}), 8},
      {"%12lu", format_to_buffer(text, sizeof text, "%12lu", uint32_t{0}), 12},
      {"%-20s", format_to_buffer(text, sizeof text, "%-20s", "twenty-five characters..."), 25},
      {"a%sb", format_to_buffer(text, sizeof text, "a%sb", "xyz"), 5},
      {"100%%\n", format_to_buffer(text, sizeof text, "100%%\n"), 5},
      {"%q%-", format_to_buffer(text, sizeof text, "%q%-"), 4},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    size_t text_max = std::strcmp(c.format, "a%sb") == 0 ? 3 : 25;
    EXPECT_EQ(platform::formatted_length_max(c.format, text_max), c.bound) << c.format;
    EXPECT_EQ(c.length, c.bound) << c.format;
  }
  // 20 for the name, 10 for the widest number, which outgrows its width.
  static_assert(platform::formatted_length_max("%-20s|%7lu\n", 5) == 32);
}

TEST(Vformat, HandsTheSinkEveryByte) {
  struct Collected {
    std::string text;
    size_t calls = 0;
  } collected;
  platform::Sink sink{[](void* context, const char* bytes, size_t count) {
                        auto* into = static_cast<Collected*>(context);
                        into->text.append(bytes, count);
                        ++into->calls;
                      },
                      &collected};
  // Wide fields arrive whole through a sink of the caller's, however the
  // padding is written.
  auto format = [&](const char* text, ...) {
    va_list args;
    va_start(args, text);
    platform::vformat(sink, text, args);
    va_end(args);
  };
  format("[%40s][%-33u][%030lX]", "x", 5u, uint32_t{0xABCu});
  std::string expected = "[" + std::string(39, ' ') + "x][5" + std::string(32, ' ') + "][" +
                         std::string(27, '0') + "ABC]";
  EXPECT_EQ(collected.text, expected);
}

}  // namespace
