//===-- files_test.cc - the Windows file layer, on the programs' library --===//
//
// Runs under Wine in the Windows build. Names go in as UTF-8, as the
// programs get them from the wide command line.
//===----------------------------------------------------------------------===//
#include "platform/files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::FileHandle;
using platform::NO_FILE;

using test_support::contents;
using test_support::put;

// The UTF-8 text of a path, as the programs pass names.
std::string utf8(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Each test runs inside the scratch directory the base class provides, so a relative name lands
// there, and listing() shows every file the file layer has left behind, including any file it made
// beside its target.
class WindowsFiles : public test_support::ScratchDirectory {
 protected:
  // Writes `text` to a new output under `name`; the handle, still open.
  FileHandle start(const std::string& name, const std::string& text) {
    // EXPECT rather than ASSERT, since ASSERT needs a function that returns nothing; a failed
    // create still comes back as NO_FILE, and the caller's own ASSERT or commit check then stops
    // the test.
    FileHandle output = platform::create_output(name.c_str());
    EXPECT_NE(output, NO_FILE) << name;
    if (output != NO_FILE) {
      EXPECT_EQ(platform::write_file(output, text.data(), text.size()), text.size());
    }
    return output;
  }
};

TEST_F(WindowsFiles, AnOutputReplacesTheOldFileOnlyWhenCommitted) {
  put("out.bin", "old");
  FileHandle output = start("out.bin", "new bytes");
  EXPECT_EQ(contents("out.bin"), "old");
  // Until it is committed, the new bytes live in a second file next to the target, which is why
  // the listing holds two names here.
  EXPECT_EQ(listing().size(), 2u) << "the new file stands beside the old one";
  ASSERT_TRUE(platform::commit_output(output));
  EXPECT_EQ(contents("out.bin"), "new bytes");
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.bin"}));

  // Discarding an output over a committed file must leave that file's bytes and name untouched.
  output = start("out.bin", "lost");
  platform::discard_output(output);
  EXPECT_EQ(contents("out.bin"), "new bytes");
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.bin"}));

  // With no old file behind it, a discarded output must take away the file it made.
  output = start("fresh.com", "made");
  platform::discard_output(output);
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.bin"})) << "nothing is left of it";
}

TEST_F(WindowsFiles, AReplacedFileKeepsItsSpellingAndAttributes) {
  put("Prog.Com", "old");
  ASSERT_TRUE(::SetFileAttributesW(L"Prog.Com", FILE_ATTRIBUTE_HIDDEN));
  // This is read right after setting the attribute, so it tells whether the file system stores the
  // hidden flag at all; the check at the end is skipped when it does not.
  bool kept_before = (::GetFileAttributesW(L"Prog.Com") & FILE_ATTRIBUTE_HIDDEN) != 0;
  // The output is named in a different case, yet the committed file must keep the spelling
  // "Prog.Com" that it had before.
  ASSERT_TRUE(platform::commit_output(start("PROG.COM", "new")));
  EXPECT_EQ(listing(), (std::vector<std::string>{"Prog.Com"}));
  EXPECT_EQ(contents("Prog.Com"), "new");
  // Wine keeps the attribute only where the Linux file system takes
  // extended attributes.
  if (!kept_before) GTEST_SKIP() << "this file system keeps no hidden attribute";
  EXPECT_NE(::GetFileAttributesW(L"Prog.Com") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(WindowsFiles, UnicodeAndLongNames) {
  // Past 260 characters: folders of 100 characters each.
  fs::path deep = directory_;
  // Three folders of 100 characters, plus the separators and the scratch directory, carry the
  // second path past 260 characters; the check at the end confirms it is over 300 bytes.
  for (int i = 0; i < 3; ++i) deep /= std::string(100, static_cast<char>('a' + i));
  fs::create_directories(deep);
  fs::path names[] = {fs::path(u8"K\u00e4se.exe"), deep / u8"Gr\u00fc\u00dfe.exe"};
  for (const fs::path& name : names) {
    SCOPED_TRACE(utf8(name));
    put(name, "input");
    FileHandle input = platform::open_for_reading(utf8(name).c_str());
    ASSERT_NE(input, NO_FILE);
    char bytes[8] = {};
    // The buffer takes 8 bytes, but the file holds only the 5 of "input", so the read comes back
    // short at the end of the file.
    EXPECT_EQ(platform::read_file(input, bytes, sizeof bytes), 5u);
    EXPECT_TRUE(platform::is_regular_file(input));
    EXPECT_TRUE(platform::close_file(input));

    fs::path output = fs::path(name).replace_extension(".com");
    ASSERT_TRUE(platform::commit_output(start(utf8(output), "output")));
    EXPECT_EQ(contents(output), "output");
  }
  EXPECT_GT(utf8(names[1]).size(), 300u);
}

TEST_F(WindowsFiles, OnlyADiskFileIsAnInput) {
  fs::create_directory("folder");
  // Devices in either case, a folder, a missing file, a path through missing folders and the empty
  // name must all give NO_FILE; a handle opened by mistake is closed so it cannot reach later
  // cases.
  for (const char* name : {"NUL", "nul", "CON", "folder", "missing.exe", "no\\such\\file", ""}) {
    SCOPED_TRACE(name);
    FileHandle input = platform::open_for_reading(name);
    EXPECT_EQ(input, NO_FILE);
    if (input != NO_FILE) (void)platform::close_file(input);
  }
}

TEST_F(WindowsFiles, ADeviceIsWrittenAndNeverRemoved) {
  for (bool commit : {true, false}) {
    // NUL opens as an output but is no regular file; committing it and discarding it must both
    // leave the scratch directory empty.
    FileHandle output = start("NUL", "bytes");
    ASSERT_NE(output, NO_FILE);
    EXPECT_FALSE(platform::is_regular_file(output));
    if (commit) {
      EXPECT_TRUE(platform::commit_output(output));
    } else {
      platform::discard_output(output);
    }
  }
  EXPECT_TRUE(listing().empty());
}

// A disk path in the device namespace (\\.\C:\...) is still a disk file: the
// output goes to a new file and replaces the old one only when committed.
TEST_F(WindowsFiles, ADiskPathAfterTheDevicePrefixIsNoDevice) {
  put("out.bin", "old");
  std::string name = "\\\\.\\" + utf8(directory_ / "out.bin");
  // The discard comes first, so the old bytes must survive it; the commit that follows replaces
  // them.
  for (bool commit : {false, true}) {
    FileHandle output = start(name, "new bytes");
    ASSERT_NE(output, NO_FILE);
    EXPECT_EQ(contents("out.bin"), "old");
    if (commit) {
      EXPECT_TRUE(platform::commit_output(output));
    } else {
      platform::discard_output(output);
    }
  }
  EXPECT_EQ(contents("out.bin"), "new bytes");
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.bin"}));
  FileHandle input = platform::open_for_reading(name.c_str());
  EXPECT_NE(input, NO_FILE) << "a disk file is an input";
  if (input != NO_FILE) {
    EXPECT_TRUE(platform::close_file(input));
  }
}

TEST_F(WindowsFiles, AnOutputWhereNoneCanBeWrittenFails) {
  // (A read-only file is no case here: Wine run as root writes it anyway.)
  fs::create_directory("folder");
  // The cases are a missing parent folder, an existing folder, and that folder with a trailing
  // separator.
  for (const char* name : {"missing\\out.com", "folder", "folder\\"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::create_output(name), NO_FILE);
  }
  // A failed create must leave no file of its own behind.
  EXPECT_EQ(listing(), (std::vector<std::string>{"folder"}));
}

TEST_F(WindowsFiles, TheSameFileIsKnownThroughEverySpellingAndLink) {
  fs::create_directory("sub");
  put("sub\\prog.exe", "x");
  put("other.exe", "x");
  ASSERT_TRUE(::CreateHardLinkW(L"hard.exe", L"sub\\prog.exe", nullptr));
  FileHandle input = platform::open_for_reading("sub\\prog.exe");
  ASSERT_NE(input, NO_FILE);
  std::string full = utf8(directory_ / "sub" / "prog.exe");
  struct {
    std::string name;
    bool same;
  } cases[] = {
      {"sub\\prog.exe", true},
      {"SUB\\PROG.EXE", true},
      {"sub/prog.exe", true},
      {".\\sub\\..\\sub\\prog.exe", true},
      {full, true},
      {"\\\\?\\" + full, true},
      {"\\\\.\\" + full, true},
      {"hard.exe", true},
      {"other.exe", false},
      {"missing.exe", false},
      {"NUL", false},
      {"sub", false},
  };
  // The input's own name is passed every time; the cases vary the other name through case, slash,
  // dot segments, absolute and prefixed forms and a hard link, all the same file, against another
  // file, a missing one, a device and the parent folder.
  for (const auto& c : cases)
    EXPECT_EQ(platform::is_same_file(input, "sub\\prog.exe", c.name.c_str()), c.same) << c.name;
  EXPECT_TRUE(platform::close_file(input));
}

}  // namespace
