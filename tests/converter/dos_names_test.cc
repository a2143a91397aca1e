//===-- dos_names_test.cc - DOS names in the hosted file layer ------------===//
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

namespace fs = std::filesystem;

class DosNames : public ScratchDirectory {
 protected:
  // The bytes of the file the DOS name opens, or "(none)".
  std::string contents(const char* name) {
    // A handle of NO_FILE gives "(none)", which no test file holds, so a failed open cannot pass
    // for an empty file. The 64-byte read covers the one-to-five-byte files these tests write. The
    // handle is closed before returning.
    platform::FileHandle file = platform::open_for_reading(name);
    if (file == platform::NO_FILE) return "(none)";
    char buffer[64];
    size_t count = platform::read_file(file, buffer, sizeof buffer);
    platform::close_file(file);
    return std::string(buffer, count);
  }

  // ASSERT failures here end only this helper, so the calling test goes on. write_file must report
  // every byte as written.
  void create(const char* name, const std::string& text) {
    platform::FileHandle file = platform::create_for_writing(name);
    ASSERT_NE(file, platform::NO_FILE) << name;
    ASSERT_EQ(platform::write_file(file, text.data(), text.size()), text.size());
    ASSERT_TRUE(platform::close_file(file));
  }
};

TEST_F(DosNames, BackslashesSeparateDirectoriesAndCaseDoesNotMatter) {
  fs::create_directories("Tools/Sub");
  write_bytes("Tools/Sub/Prog.Exe", {'p'});
  write_bytes("lower.exe", {'l'});
  struct {
    const char* name;
    const char* contents;
  } cases[] = {
      {"tools\\sub\\prog.exe", "p"},
      {"TOOLS\\SUB\\PROG.EXE", "p"},
      {"Tools\\Sub\\Prog.Exe", "p"},
      {".\\tools\\.\\sub\\..\\sub\\prog.exe", "p"},
      {"LOWER.EXE", "l"},
      {"tools/sub/prog.exe", "p"},  // the core never passes a slash; Linux takes it
      {"tools\\prog.exe", "(none)"},
      {"tools", "(none)"},  // a directory
      {"", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(contents(c.name), c.contents) << c.name;

  // An absolute name, through a directory whose case differs.
  std::string absolute = directory_.string() + "/TOOLS/SUB/PROG.EXE";
  // directory_ comes from ScratchDirectory. The case differs from Tools/Sub/Prog.Exe in every
  // component, and each separator becomes a backslash.
  for (char& ch : absolute) ch = ch == '/' ? '\\' : ch;
  EXPECT_EQ(contents(absolute.c_str()), "p");
}

TEST_F(DosNames, CreatingUsesAMatchingFileElseTheNameAsGiven) {
  fs::create_directories("Out");
  write_bytes("Out/OLD.COM", {'o', 'l', 'd'});
  // "out\\old.com" matches Out/OLD.COM and overwrites it in place. "out\\fresh.com" matches
  // nothing, so it is created under its given name inside the matching directory Out.
  create("out\\old.com", "new");
  create("out\\fresh.com", "fresh");
  EXPECT_EQ(read_bytes("Out/OLD.COM"), (Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(read_bytes("Out/fresh.com").size(), 5u);
  EXPECT_FALSE(fs::exists("out"));  // no second directory

  EXPECT_TRUE(platform::delete_file("OUT\\Old.Com"));
  EXPECT_FALSE(fs::exists("Out/OLD.COM"));
  // The first delete already removed the only match, so this one finds nothing.
  EXPECT_FALSE(platform::delete_file("out\\old.com"));
}

TEST_F(DosNames, AnExactSpellingWinsAndSeveralMatchesPickTheLeast) {
  write_bytes("prog.exe", {'a'});
  write_bytes("PROG.EXE", {'b'});
  write_bytes("Prog.exe", {'c'});
  EXPECT_EQ(contents("prog.exe"), "a");
  EXPECT_EQ(contents("Prog.exe"), "c");
  // Byte order puts capitals first: 'R' (0x52) comes before 'r' (0x72), so "PROG.EXE" beats
  // "Prog.exe" and "prog.exe".
  EXPECT_EQ(contents("pROG.EXE"), "b");  // "PROG.EXE" sorts first
}

TEST_F(DosNames, SameFileMeansTheSameInode) {
  write_bytes("One.Bin", {'1'});
  write_bytes("two.bin", {'1'});
  fs::create_hard_link("One.Bin", "link.bin");
  platform::FileHandle one = platform::open_for_reading("one.bin");
  ASSERT_NE(one, platform::NO_FILE);
  // A hard link counts as the same file. two.bin has the same bytes but is another file, and
  // three.bin does not exist.
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", "ONE.BIN"));
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", "link.bin"));
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", ".\\one.bin"));
  EXPECT_FALSE(platform::is_same_file(one, "one.bin", "two.bin"));
  EXPECT_FALSE(platform::is_same_file(one, "one.bin", "three.bin"));
  EXPECT_TRUE(platform::is_regular_file(one));
  platform::close_file(one);
}

}  // namespace
}  // namespace converter_test
