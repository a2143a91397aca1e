//===-- names_test.cc - options and file names as DOS writes them ---------===//
#include "platform/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Base is what follows the last backslash; with no backslash, only the first colon splits, so
// "a:b:prog.exe" keeps "b:prog.exe".
TEST(DosBaseName, IsWhatFollowsTheLastBackslashElseTheFirstColon) {
  struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"c:\\tools\\prog.exe", "prog.exe"},
      {"a:prog.exe", "prog.exe"},
      {"prog.exe", "prog.exe"},
      {"a:b:prog.exe", "b:prog.exe"},
      {"c:\\dir:x\\prog.exe", "prog.exe"},
      {"dir\\a:prog.exe", "a:prog.exe"},  // a colon after the last backslash stays
      {"dir\\", ""},
      {".exe", ".exe"},
      {"dir/prog", "dir/prog"},  // '/' is no separator on DOS
  };
  for (const auto& c : cases) EXPECT_STREQ(platform::name_base(c.name), c.base) << c.name;
}

// The expected index is the first dot anywhere in the name, even in a directory:
// "c:\\lib.old\\out" gives 6. With no dot it is the name's length.
TEST(DosExtension, StartsAtTheFirstDotWhereverItStands) {
  struct {
    std::string name;
    uint32_t at;
  } cases[] = {{"prog", 4}, {"prog.exe", 4}, {"c:\\lib.old\\out", 6}, {"a.b.exe", 1}, {".exe", 0}};
  for (const auto& c : cases) {
    platform::NameText name{c.name.data(), static_cast<uint32_t>(c.name.size())};
    EXPECT_EQ(platform::name_extension(name), c.at) << c.name;
    // Both functions must agree: a null from extension_of counts as the name's length, so "prog"
    // gives 4 through either.
    const char* extension = platform::extension_of(c.name.c_str());
    EXPECT_EQ(
        extension == nullptr ? c.name.size() : static_cast<size_t>(extension - c.name.c_str()),
        c.at)
        << c.name;
  }
}

// Every piece of a command line, written as kind:text.
std::string pieces(std::vector<std::string> arguments) {
  // The empty first entry stands where a C main gets the program name, and the trailing null ends
  // the vector as argv does.
  std::vector<char*> argv{const_cast<char*>("")};
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  platform::ArgumentReader reader;
  // The count leaves out the terminating null.
  platform::start_reading(reader, static_cast<int>(argv.size() - 1), argv.data());
  std::string shown;
  for (;;) {
    platform::ArgumentPiece piece = platform::next_argument(reader);
    switch (piece.kind) {
      case platform::ArgumentKind::end:
        return shown;
      case platform::ArgumentKind::name:
        shown += "name:" + std::string(piece.text, piece.length) + " ";
        break;
      case platform::ArgumentKind::info:
        shown += "info ";
        break;
      case platform::ArgumentKind::load_segment:
        shown += std::string(piece.option, piece.option_length) + ":" +
                 std::string(piece.text, piece.length) + " ";
        break;
      // Reading stops at the first unknown piece, so nothing after it appears in the result.
      case platform::ArgumentKind::unknown:
        return shown + "unknown";
    }
  }
}

// A slash splits even inside an argument: "dir/prog" gives the name "dir", then unknown, because
// "/prog" is no known option. A lone trailing slash is unknown too, while a dash starts nothing.
TEST(DosArguments, ASlashStartsAnOptionAnywhere) {
  struct {
    std::vector<std::string> arguments;
    std::string pieces;
  } cases[] = {
      {{}, ""},
      {{"prog", "out.bin"}, "name:prog name:out.bin "},
      {{"prog/i"}, "name:prog info "},
      {{"/info", "prog"}, "info name:prog "},
      {{"/i/s:f000/I"}, "info /s::f000 info "},
      {{"dir/prog"}, "name:dir unknown"},
      {{"prog/"}, "name:prog unknown"},
      {{"-h"}, "name:-h "},
      {{"--", "x"}, "name:-- name:x "},
      {{"c:\\lib.old\\out"}, "name:c:\\lib.old\\out "},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces(c.arguments), c.pieces);
}

}  // namespace
