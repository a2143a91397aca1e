//===-- output_file_test.cc - outputs that replace a file only when done --===//
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return "(none)";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

mode_t permissions(const fs::path& path) {
  struct stat status;
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

class OutputFile : public test_support::ScratchDirectory {
 protected:
  void TearDown() override {
    // A locked directory would keep its entries from being removed.
    std::error_code ignored;
    if (locked_) set_immutable(directory_ / "locked", false);
    fs::permissions(directory_ / "locked", fs::perms::owner_all, ignored);
    ScratchDirectory::TearDown();
  }

  // Writes `text` to a new output under `name`; the handle, still open.
  platform::FileHandle start(const char* name, const std::string& text) {
    platform::FileHandle output = platform::create_output(name);
    EXPECT_NE(output, platform::NO_FILE) << name;
    if (output != platform::NO_FILE) {
      EXPECT_EQ(platform::write_file(output, text.data(), text.size()), text.size());
    }
    return output;
  }

  // Makes the directory take no new entry: read-only for a user, immutable
  // for root, whom permissions do not stop. False where neither works.
  bool lock(const fs::path& path) {
    if (::geteuid() != 0) {
      fs::permissions(path, fs::perms(0555));
      return true;
    }
    locked_ = set_immutable(path, true);
    return locked_;
  }

 private:
  static bool set_immutable(const fs::path& path, bool on) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  bool locked_ = false;
};

// Until the output is committed, its name holds what it held before, and the
// new bytes are in a file of another name that a discard removes.
TEST_F(OutputFile, TheOldFileStaysUntilTheNewOneIsCommitted) {
  put("OUT.BIN", "old");
  platform::FileHandle output = start("OUT.BIN", "new bytes");
  EXPECT_EQ(contents("OUT.BIN"), "old");
  EXPECT_EQ(listing().size(), 2u);  // the new file, beside it
  platform::discard_output(output);
  EXPECT_EQ(listing(), std::vector<std::string>{"OUT.BIN"});
  EXPECT_EQ(contents("OUT.BIN"), "old");

  output = start("OUT.BIN", "new bytes");
  EXPECT_TRUE(platform::commit_output(output));
  EXPECT_EQ(listing(), std::vector<std::string>{"OUT.BIN"});
  EXPECT_EQ(contents("OUT.BIN"), "new bytes");

  output = start("fresh.bin", "fresh");
  platform::discard_output(output);
  EXPECT_EQ(listing(), std::vector<std::string>{"OUT.BIN"});
}

TEST_F(OutputFile, AReplacedFileKeepsItsPermissionsAndANewOneGetsTheUmasks) {
  put("script.bin", "old");
  fs::permissions("script.bin", fs::perms(0750));
  EXPECT_TRUE(platform::commit_output(start("script.bin", "new")));
  EXPECT_EQ(permissions("script.bin"), 0750u);

  mode_t previous = ::umask(027);
  EXPECT_TRUE(platform::commit_output(start("new.bin", "new")));
  ::umask(previous);
  EXPECT_EQ(permissions("new.bin"), 0640u);
}

// A link is left as it is: the new file replaces its target, beside it.
TEST_F(OutputFile, ASymbolicLinkHasItsTargetReplaced) {
  fs::create_directory("real");
  put("real/out.bin", "old");
  fs::create_symlink("real/out.bin", "link.bin");
  fs::create_symlink("link.bin", "chain.bin");
  platform::FileHandle output = start("chain.bin", "new");
  EXPECT_EQ(listing("real").size(), 2u);  // made in the target's directory
  EXPECT_TRUE(platform::commit_output(output));
  EXPECT_TRUE(fs::is_symlink("link.bin"));
  EXPECT_TRUE(fs::is_symlink("chain.bin"));
  EXPECT_EQ(contents("real/out.bin"), "new");
  EXPECT_EQ(listing("real"), std::vector<std::string>{"out.bin"});
}

// A path longer than Linux takes names no file: here a link whose target,
// joined to the link's directory, is one byte too long, and a name that is.
// Nothing is made, and the link stays.
TEST_F(OutputFile, APathLongerThanLinuxTakesNamesNoFile) {
  fs::create_directory("sub");
  fs::create_symlink(std::string(PATH_MAX - 4, 'x'), "sub/out.bin");  // "sub/" + it
  EXPECT_EQ(platform::create_output("sub/out.bin"), platform::NO_FILE);
  EXPECT_TRUE(fs::is_symlink("sub/out.bin"));
  EXPECT_EQ(listing("sub"), std::vector<std::string>{"out.bin"});

  std::string name(PATH_MAX, 'a');
  EXPECT_EQ(platform::open_for_reading(name.c_str()), platform::NO_FILE);
  EXPECT_EQ(platform::create_output(name.c_str()), platform::NO_FILE);
  EXPECT_EQ(listing(), std::vector<std::string>{"sub"});
}

// A replaced file with other hard links leaves them its old bytes: only the
// output's name gets the new file.
TEST_F(OutputFile, OtherHardLinksKeepTheOldBytes) {
  put("out.bin", "old");
  fs::create_hard_link("out.bin", "other.bin");
  EXPECT_TRUE(platform::commit_output(start("out.bin", "new")));
  EXPECT_EQ(contents("out.bin"), "new");
  EXPECT_EQ(contents("other.bin"), "old");
}

// Devices and FIFOs take the bytes directly; neither a discard nor a commit
// removes or replaces them.
TEST_F(OutputFile, SpecialFilesAreWrittenDirectlyAndNeverRemoved) {
  fs::create_symlink("/dev/null", "null.bin");
  platform::discard_output(start("null.bin", "bytes"));
  EXPECT_TRUE(fs::is_symlink("null.bin"));
  EXPECT_TRUE(fs::exists("/dev/null"));
  EXPECT_TRUE(platform::commit_output(start("null.bin", "bytes")));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  ASSERT_EQ(::mkfifo("pipe.bin", 0600), 0);
  int reader = ::open("pipe.bin", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  platform::discard_output(start("pipe.bin", "through"));
  char got[16] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 7);
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo("pipe.bin"));
  EXPECT_EQ(listing(), (std::vector<std::string>{"null.bin", "pipe.bin"}));
}

// Where the directory takes no new file, an existing file that may be
// written is written in place; one that may not is refused at once.
TEST_F(OutputFile, ADirectoryThatTakesNoNewFileGetsTheFileWrittenInPlace) {
  fs::create_directory("locked");
  put("locked/out.bin", "old");
  if (!lock("locked")) GTEST_SKIP() << "no immutable directories on this file system";
  EXPECT_TRUE(platform::commit_output(start("locked/out.bin", "new")));
  EXPECT_EQ(contents("locked/out.bin"), "new");
  EXPECT_EQ(platform::create_output("locked/none.bin"), platform::NO_FILE);
  EXPECT_EQ(listing("locked"), std::vector<std::string>{"out.bin"});
}

// A file without write permission is refused, as creating over it would
// be, however writable its directory: it is not replaced behind its back.
TEST_F(OutputFile, AFileThatCannotBeWrittenIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
  put("kept.bin", "kept");
  fs::permissions("kept.bin", fs::perms(0444));
  EXPECT_EQ(platform::create_output("kept.bin"), platform::NO_FILE);
  EXPECT_EQ(contents("kept.bin"), "kept");
  EXPECT_EQ(listing(), std::vector<std::string>{"kept.bin"});
}

// A commit that cannot put the file in place (here: the name became a
// directory meanwhile) fails and leaves no file of its own.
TEST_F(OutputFile, ACommitThatCannotRenameLeavesNothing) {
  platform::FileHandle output = start("out.bin", "new");
  fs::create_directory("out.bin");
  put("out.bin/inside", "x");
  EXPECT_FALSE(platform::commit_output(output));
  EXPECT_EQ(listing(), std::vector<std::string>{"out.bin"});
}

// Only a regular file is an input: a FIFO would block the open until a
// writer came, a terminal or /dev/zero the reads.
TEST_F(OutputFile, SpecialFilesAreNoInput) {
  ASSERT_EQ(::mkfifo("pipe.exe", 0600), 0);
  fs::create_symlink("/dev/zero", "zero.exe");
  fs::create_directory("dir.exe");
  put("file.exe", "MZ");
  fs::create_symlink("file.exe", "link.exe");
  for (const char* name : {"pipe.exe", "zero.exe", "dir.exe"})
    EXPECT_EQ(platform::open_for_reading(name), platform::NO_FILE) << name;
  platform::FileHandle file = platform::open_for_reading("link.exe");
  ASSERT_NE(file, platform::NO_FILE);
  // The descriptor blocks again, as a file read expects.
  EXPECT_EQ(::fcntl(file, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(platform::close_file(file));
}

}  // namespace
