//===-- command_tail_test.cc - splitting the PSP's command tail -----------===//
#include "platform/dos/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::dos::COMMAND_TAIL_MAX;
using platform::dos::CommandArguments;
using platform::dos::split_command_tail;

// A tail as DOS lays it out at PSP:80h: the length byte, the text, a CR.
std::vector<uint8_t> psp_tail(const std::string& text) {
  std::vector<uint8_t> tail(1 + text.size() + 1);
  tail.front() = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) tail[1 + i] = static_cast<uint8_t>(text[i]);
  tail.back() = '\r';
  return tail;
}

std::vector<std::string> split(const std::vector<uint8_t>& tail) {
  char name[] = "PROG";
  CommandArguments arguments{};
  split_command_tail(tail.data(), name, arguments);
  EXPECT_EQ(arguments.argv[0], name);
  EXPECT_EQ(arguments.argv[arguments.argc], nullptr);
  return {arguments.argv + 1, arguments.argv + arguments.argc};
}

using Arguments = std::vector<std::string>;

struct Case {
  const char* text;
  Arguments expected;
};

TEST(CommandTail, SplitsAsTheDosShellPassesIt) {
  const Case cases[] = {
      {"", {}},
      {" \t  ", {}},
      // DOSBox hands the tail over with its leading blank.
      {" prog.exe out.com", {"prog.exe", "out.com"}},
      {"a  \"b c\"\td\"e f\"g \"\" x", {"a", "b c", "de fg", "", "x"}},
      {"\"\" \"\"", {"", ""}},
      {"a\" \"b", {"a b"}},
      {"\"open quote runs\t to the end", {"open quote runs\t to the end"}},
      {"*.EXE ?x.Com /I", {"*.EXE", "?x.Com", "/I"}},
      {"c:\\dir\\ next", {"c:\\dir\\", "next"}},
      {"trailing \t", {"trailing"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split(psp_tail(c.text)), c.expected) << "tail: " << c.text;
  }
}

TEST(CommandTail, EndsAtTheCarriageReturnOrTheLengthByte) {
  // DOS's CR ends the text even when the length byte claims more.
  std::vector<uint8_t> with_cr{10, 'a', 'b', '\r', 'c', 'd', ' ', 'e', 'f', 'g', 'h'};
  EXPECT_EQ(split(with_cr), Arguments({"ab"}));

  // A length byte is obeyed even with no CR behind it.
  std::vector<uint8_t> short_length{2, 'a', 'b', 'c', 'd', '\r'};
  EXPECT_EQ(split(short_length), Arguments({"ab"}));

  // A length byte above what the PSP holds reads no further than PSP:FFh.
  std::vector<uint8_t> oversized(1 + 255, 'y');
  oversized[0] = 255;
  std::fill(oversized.begin() + 1, oversized.begin() + 1 + COMMAND_TAIL_MAX, 'x');
  EXPECT_EQ(split(oversized), Arguments({std::string(COMMAND_TAIL_MAX, 'x')}));
}

TEST(CommandTail, TheFullestTailsFitTheirStorage) {
  // As many arguments as 127 bytes can hold: "a b c ... ", one byte each.
  std::string many;
  Arguments expected;
  while (many.size() + 1 <= COMMAND_TAIL_MAX) {
    std::string one(1, static_cast<char>('a' + expected.size() % 26));
    if (!many.empty()) many += ' ';
    many += one;
    expected.push_back(one);
  }
  ASSERT_EQ(expected.size(), platform::dos::COMMAND_TAIL_ARGUMENTS_MAX);
  EXPECT_EQ(split(psp_tail(many)), expected);

  // As many empty arguments: "" "" ... each a quote pair and a separator.
  std::string empties;
  while (empties.size() + 5 <= COMMAND_TAIL_MAX) empties += "\"\" ";
  empties += "\"\"";
  EXPECT_EQ(split(psp_tail(empties)), Arguments(empties.size() / 3 + 1, ""));

  // The longest single argument, with its NUL, fills the text exactly.
  std::string longest(COMMAND_TAIL_MAX, 'z');
  EXPECT_EQ(split(psp_tail(longest)), Arguments({longest}));
}

}  // namespace
