//===-- dos_names_test.cc - Linux paths, and names of DOS files, on Linux --===//
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

// Every test in an empty directory of its own, the current one while it
// runs: relative names are relative to it. Files written by DOS tools keep
// upper-case names: a path that does not exist finds them in any case.
class DosNames : public test_support::ScratchDirectory {
 protected:
  static void write_text(const char* path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << path;
  }

  static std::string read_text(const char* path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.is_open()) << path << " cannot be read";
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // The bytes of the file the DOS name opens, or "(none)".
  std::string contents(const char* name) {
    platform::FileHandle file = platform::open_for_reading(name);
    if (file == platform::NO_FILE) return "(none)";
    char buffer[64];
    size_t count = platform::read_file(file, buffer, sizeof buffer);
    EXPECT_TRUE(platform::close_file(file));
    return std::string(buffer, count);
  }

  void create(const char* name, const std::string& text) {
    platform::FileHandle file = platform::create_output(name);
    ASSERT_NE(file, platform::NO_FILE) << name;
    ASSERT_EQ(platform::write_file(file, text.data(), text.size()), text.size());
    ASSERT_TRUE(platform::commit_output(file));
  }
};

TEST_F(DosNames, SlashesSeparateDirectoriesAndAMissingNameMatchesInAnyCase) {
  fs::create_directories("Tools/Sub");
  write_text("Tools/Sub/Prog.Exe", "p");
  write_text("lower.exe", "l");
  write_text("back\\slash.exe", "b");
  struct {
    const char* name;
    const char* contents;
  } cases[] = {
      {"tools/sub/prog.exe", "p"},       {"TOOLS/SUB/PROG.EXE", "p"},
      {"Tools/Sub/Prog.Exe", "p"},       {"./tools/./sub/../sub/prog.exe", "p"},
      {"tools//sub/prog.exe", "p"},      {"LOWER.EXE", "l"},
      {"back\\slash.exe", "b"},  // '\\' is a character of the name
      {"BACK\\SLASH.EXE", "b"},          {"tools\\sub\\prog.exe", "(none)"},
      {"tools/prog.exe", "(none)"},      {"tools", "(none)"},  // a directory
      {"tools/sub/prog.exe/", "(none)"}, {"", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(contents(c.name), c.contents) << c.name;

  // An absolute name, through a directory whose case differs.
  std::string absolute = directory_.string() + "/TOOLS/SUB/PROG.EXE";
  EXPECT_EQ(contents(absolute.c_str()), "p");
}

// A new file is called as given: the output's last component is never
// matched ignoring case, its directories are.
TEST_F(DosNames, CreatingTakesTheLastComponentAsGiven) {
  fs::create_directories("Out");
  write_text("Out/OLD.COM", "old");
  create("out/old.com", "new");
  create("out/OLD.COM", "replaced");
  EXPECT_EQ(read_text("Out/old.com"), "new");
  EXPECT_EQ(read_text("Out/OLD.COM"), "replaced");
  EXPECT_FALSE(fs::exists("out"));  // no second directory
  // Nothing left over.
  EXPECT_EQ(listing("Out"), (std::vector<std::string>{"OLD.COM", "old.com"}));
}

TEST_F(DosNames, AnExactSpellingWinsAndSeveralMatchesPickTheLeast) {
  write_text("prog.exe", "a");
  write_text("PROG.EXE", "b");
  write_text("Prog.exe", "c");
  EXPECT_EQ(contents("prog.exe"), "a");
  EXPECT_EQ(contents("Prog.exe"), "c");
  EXPECT_EQ(contents("pROG.EXE"), "b");  // "PROG.EXE" sorts first

  // The same inside a directory whose name was matched ignoring case.
  fs::create_directories("Dir");
  write_text("Dir/prog.exe", "d");
  write_text("Dir/PROG.EXE", "e");
  EXPECT_EQ(contents("dir/prog.exe"), "d");
  EXPECT_EQ(contents("dir/pROG.EXE"), "e");
}

TEST_F(DosNames, MatchesAreFoundAmongMoreEntriesThanOneReadOfTheDirectoryHolds) {
  // Long names, so that the directory takes many reads; the matches are
  // made first and last, so that they come in different reads.
  write_text("NEEDLE.EXE", "upper");
  for (int i = 0; i < 300; ++i) write_text((std::string(200, 'x') + std::to_string(i)).c_str(), "");
  write_text("Needle.Exe", "mixed");
  EXPECT_EQ(contents("needle.exe"), "upper");  // "NEEDLE.EXE" sorts first
  EXPECT_EQ(contents("needle.ex"), "(none)");
}

TEST_F(DosNames, ALongerNameThatSharesThePrefixIsNoMatch) {
  // Only a name equal ignoring case matches; a longer or shorter name with
  // the same beginning names another file, which must stay as it is.
  write_text("Hello.Exe", "exe");
  write_text("Hello.Com.Bak", "backup");
  write_text("Hel", "short");
  EXPECT_EQ(contents("hello.com"), "(none)");
  EXPECT_EQ(contents("hello.exe.x"), "(none)");
  EXPECT_EQ(contents("hell"), "(none)");
  create("hello.com", "new");
  EXPECT_EQ(read_text("Hello.Com.Bak"), "backup");
  EXPECT_EQ(read_text("Hel"), "short");
  EXPECT_EQ(read_text("hello.com"), "new");
  platform::discard_output(platform::create_output("HELLO.COM.BAK"));
  EXPECT_EQ(read_text("Hello.Com.Bak"), "backup");
}

TEST_F(DosNames, SameFileMeansTheSameInode) {
  write_text("One.Bin", "1");
  write_text("two.bin", "1");
  fs::create_hard_link("One.Bin", "link.bin");
  platform::FileHandle one = platform::open_for_reading("one.bin");
  ASSERT_NE(one, platform::NO_FILE);
  // The output's own last component is taken as given: ONE.BIN would be a
  // new file.
  EXPECT_FALSE(platform::is_same_file(one, "one.bin", "ONE.BIN"));
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", "One.Bin"));
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", "link.bin"));
  EXPECT_TRUE(platform::is_same_file(one, "one.bin", "./One.Bin"));
  EXPECT_FALSE(platform::is_same_file(one, "one.bin", "two.bin"));
  EXPECT_FALSE(platform::is_same_file(one, "one.bin", "three.bin"));
  EXPECT_TRUE(platform::is_regular_file(one));
  EXPECT_TRUE(platform::close_file(one));
}

}  // namespace
