//===-- output_file_test.cc - outputs that replace a file only when done --===//
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <pwd.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/limits.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

using test_support::contents;
using test_support::put;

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
// written is written in place: it keeps its bytes until the commit, which
// writes the image over them and cuts the file to the image's length, and a
// discard leaves it as it was. A file that does not exist cannot be made.
TEST_F(OutputFile, ADirectoryThatTakesNoNewFileGetsTheFileWrittenInPlace) {
  fs::create_directory("locked");
  put("locked/out.bin", "older and longer");
  if (!lock("locked")) GTEST_SKIP() << "no immutable directories on this file system";
  platform::FileHandle output = start("locked/out.bin", "new");
  EXPECT_EQ(contents("locked/out.bin"), "older and longer");
  platform::discard_output(output);
  EXPECT_EQ(contents("locked/out.bin"), "older and longer");

  EXPECT_TRUE(platform::commit_output(start("locked/out.bin", "new")));
  EXPECT_EQ(contents("locked/out.bin"), "new");
  EXPECT_TRUE(platform::commit_output(start("locked/out.bin", "")));
  EXPECT_EQ(contents("locked/out.bin"), "");
  EXPECT_EQ(platform::create_output("locked/none.bin"), platform::NO_FILE);
  EXPECT_EQ(listing("locked"), std::vector<std::string>{"out.bin"});
}

// In place, the image gathers in memory: no more than the largest image is
// taken, and what was not taken leaves the old file as it was.
TEST_F(OutputFile, AnOutputInPlaceTakesNoMoreThanTheLargestImage) {
  fs::create_directory("locked");
  put("locked/out.bin", "old");
  if (!lock("locked")) GTEST_SKIP() << "no immutable directories on this file system";
  const std::string largest(platform::IN_PLACE_OUTPUT_MAX, 'i');
  platform::FileHandle output = start("locked/out.bin", largest);
  EXPECT_EQ(platform::write_file(output, "+", 1), 0u);
  platform::discard_output(output);
  EXPECT_EQ(contents("locked/out.bin"), "old");

  output = start("locked/out.bin", largest.substr(1));
  EXPECT_EQ(platform::write_file(output, "ab", 2), 1u);
  EXPECT_TRUE(platform::commit_output(output));
  EXPECT_EQ(contents("locked/out.bin"), largest.substr(1) + "a");
}

// The new file is made relative to its directory: a directory whose path
// leaves room for the output's name but not for the new file's still gets
// a new file beside the output, rather than the output written in place.
TEST_F(OutputFile, ADirectoryTooDeepForTheNewFilesPathStillGetsANewFile) {
  // 4085 bytes with the last slash: "out.bin" fits in PATH_MAX after them,
  // ".tarvo-XXXXXX" does not.
  const std::string top(254, 'd');
  std::string deep;
  for (int i = 0; i < 16; ++i) deep += top + "/";
  deep += "last/";
  ASSERT_LE(deep.size() + sizeof "out.bin", size_t{PATH_MAX});
  ASSERT_GT(deep.size() + sizeof ".tarvo-XXXXXX", size_t{PATH_MAX});
  // The scratch directory's absolute path would be too long to list or
  // remove it by: both go by relative paths.
  struct RemovedAtTheEnd {
    ~RemovedAtTheEnd() { fs::remove_all(name); }
    std::string name;
  } tree{top};
  auto entries = [&deep] {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(deep))
      names.push_back(entry.path().filename().string());
    return names;
  };
  fs::create_directories(deep);
  put(deep + "out.bin", "old");
  platform::FileHandle output = start((deep + "out.bin").c_str(), "new");
  EXPECT_EQ(entries().size(), 2u);  // the new file, beside it
  EXPECT_EQ(contents(deep + "out.bin"), "old");
  EXPECT_TRUE(platform::commit_output(output));
  EXPECT_EQ(contents(deep + "out.bin"), "new");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.bin"});
}

// A commit that cannot put the file in place (here: the name became a
// directory meanwhile) fails, leaves no file of its own and gives the
// system's reason; other commits give none.
TEST_F(OutputFile, ACommitThatCannotRenameLeavesNothingAndSaysWhy) {
  platform::FileHandle output = start("out.bin", "new");
  fs::create_directory("out.bin");
  put("out.bin/inside", "x");
  EXPECT_FALSE(platform::commit_output(output));
  EXPECT_EQ(listing(), std::vector<std::string>{"out.bin"});
  ASSERT_NE(platform::replace_failure_reason(), nullptr);
  EXPECT_STREQ(platform::replace_failure_reason(), ::strerror(EISDIR));

  EXPECT_TRUE(platform::commit_output(start("other.bin", "new")));
  EXPECT_EQ(platform::replace_failure_reason(), nullptr);
}

// ---- Owners: as root, with the user nobody -------------------------------

struct Nobody {
  uid_t uid;
  gid_t gid;
};

// The user nobody and its group, or nullopt when there is none.
std::optional<Nobody> nobody() {
  const struct passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr) return std::nullopt;
  return Nobody{entry->pw_uid, entry->pw_gid};
}

// Runs `work` in a child process as `user`: true when it returned true.
bool as_user(const Nobody& user, const std::function<bool()>& work) {
  pid_t child = ::fork();
  if (child == 0) {
    bool done = ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 &&
                ::setuid(user.uid) == 0 && work();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct stat status_of(const fs::path& path) {
  struct stat status = {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

class OutputOwner : public OutputFile {
 protected:
  void SetUp() override {
    OutputFile::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files to other users";
    std::optional<Nobody> found = nobody();
    if (!found) GTEST_SKIP() << "no user nobody";
    nobody_ = *found;
    fs::permissions(directory_, fs::perms(0777));
  }

  // Replaces `name` with `text`: true when the whole output was committed.
  static bool replace(const char* name, const char* text) {
    platform::FileHandle output = platform::create_output(name);
    if (output == platform::NO_FILE) return false;
    size_t length = ::strlen(text);
    bool written = platform::write_file(output, text, length) == length;
    return platform::commit_output(output) && written;
  }

  Nobody nobody_ = {};
};

// A file without write permission is refused, as creating over it would
// be, however writable its directory: it is not replaced behind its back.
// Root writes any file: as root the test runs as nobody.
TEST_F(OutputFile, AFileThatCannotBeWrittenIsNotReplaced) {
  put("kept.bin", "kept");
  fs::permissions("kept.bin", fs::perms(0444));
  auto refused = [] { return platform::create_output("kept.bin") == platform::NO_FILE; };
  if (::geteuid() != 0) {
    EXPECT_TRUE(refused());
  } else {
    std::optional<Nobody> user = nobody();
    if (!user) GTEST_SKIP() << "root writes any file, and there is no user nobody";
    fs::permissions(directory_, fs::perms(0777));
    ASSERT_EQ(::chown("kept.bin", user->uid, user->gid), 0);
    EXPECT_TRUE(as_user(*user, refused));
  }
  EXPECT_EQ(contents("kept.bin"), "kept");
  EXPECT_EQ(listing(), std::vector<std::string>{"kept.bin"});
}

// Replaced by root, a file keeps its owner, its group and its set-ID bits.
TEST_F(OutputOwner, AFileReplacedByRootKeepsItsOwnerAndSetIdBits) {
  put("prog.com", "old");
  ASSERT_EQ(::chown("prog.com", nobody_.uid, nobody_.gid), 0);
  ASSERT_EQ(::chmod("prog.com", 06755), 0);
  EXPECT_TRUE(replace("prog.com", "new"));
  struct stat after = status_of("prog.com");
  EXPECT_EQ(after.st_uid, nobody_.uid);
  EXPECT_EQ(after.st_gid, nobody_.gid);
  EXPECT_EQ(after.st_mode & 07777, 06755u);
  EXPECT_EQ(contents("prog.com"), "new");
}

// Replaced by someone who cannot give it its owner, a file becomes theirs
// without the set-user-ID bit, and without the set-group-ID bit unless its
// group could be kept.
TEST_F(OutputOwner, ANewOwnerGetsNoSetIdBitsItWasNotGiven) {
  struct Case {
    const char* what;
    gid_t old_group;
    mode_t expected_mode;
  };
  for (const Case& c :
       {Case{"another group", 0, 0777}, Case{"the new owner's group, kept", nobody_.gid, 02777}}) {
    SCOPED_TRACE(c.what);
    put("prog.com", "old");
    ASSERT_EQ(::chown("prog.com", 0, c.old_group), 0);
    ASSERT_EQ(::chmod("prog.com", 06777), 0);
    EXPECT_TRUE(as_user(nobody_, [] { return replace("prog.com", "new"); }));
    struct stat after = status_of("prog.com");
    EXPECT_EQ(after.st_uid, nobody_.uid);
    EXPECT_EQ(after.st_gid, nobody_.gid);
    EXPECT_EQ(after.st_mode & 07777, c.expected_mode);
    EXPECT_EQ(contents("prog.com"), "new");
  }
}

// In a sticky directory a file of another owner may be written but not
// replaced: it is written in place, and keeps its inode and its owner.
TEST_F(OutputOwner, AStickyDirectoryGetsAnotherOwnersFileWrittenInPlace) {
  fs::permissions(directory_, fs::perms(01777));
  put("shared.bin", "older bytes");
  ASSERT_EQ(::chmod("shared.bin", 0666), 0);
  ino_t inode = status_of("shared.bin").st_ino;
  EXPECT_TRUE(as_user(nobody_, [] { return replace("shared.bin", "new"); }));
  struct stat after = status_of("shared.bin");
  EXPECT_EQ(after.st_ino, inode);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(contents("shared.bin"), "new");
  EXPECT_EQ(listing(), std::vector<std::string>{"shared.bin"});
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
