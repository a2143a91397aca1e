//===-- unix_calls_test.cc - the Linux and the POSIX calls do the same ----===//
//
// Built once with each version of unix_calls.h that the system can build,
// so the POSIX one is proved on Linux beside the one the programs use.
//===----------------------------------------------------------------------===//
#include "platform/hosted/unix_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

using UnixCalls = test_support::ScratchDirectory;

void collect(void* context, const char* name) {
  static_cast<std::vector<std::string>*>(context)->push_back(name);
}

TEST_F(UnixCalls, EveryEntryOnceThenTheDirectoryClosed) {
  // Enough long names that the listing takes many reads of a directory
  // buffer; a name of 255 bytes, the longest there is, among them.
  std::vector<std::string> expected = {".", "..", std::string(255, 'n')};
  for (int i = 0; i < 200; ++i) expected.push_back(std::string(60, 'a') + std::to_string(i));
  ::mkdir("sub", 0777);
  expected.push_back("sub");
  for (const std::string& name : expected)
    if (name != "." && name != ".." && name != "sub") std::ofstream(name).put('x');

  int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  std::vector<std::string> seen;
  platform::hosted::for_each_entry(directory, collect, &seen);
  std::sort(expected.begin(), expected.end());
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, expected);
  errno = 0;
  EXPECT_EQ(::fcntl(directory, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF) << "the directory is left open";
}

TEST_F(UnixCalls, AnEmptyDirectoryHasItsTwoEntries) {
  ::mkdir("empty", 0777);
  int directory = ::open("empty", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  std::vector<std::string> seen;
  platform::hosted::for_each_entry(directory, collect, &seen);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{".", ".."}));
}

TEST_F(UnixCalls, UniqueFilesAreNewAndClosedOnExec) {
  char first[] = "dir/.out-XXXXXX";
  char second[] = "dir/.out-XXXXXX";
  ::mkdir("dir", 0777);
  int a = platform::hosted::make_unique_file(first);
  int b = platform::hosted::make_unique_file(second);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_STRNE(first, second);
  EXPECT_STRNE(first, "dir/.out-XXXXXX");
  for (int fd : {a, b}) {
    EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(::write(fd, "x", 1), 1) << "open for writing";
    ::close(fd);
  }
  std::vector<std::string> made = {first + 4, second + 4};
  std::sort(made.begin(), made.end());
  EXPECT_EQ(listing("dir"), made);
}

TEST_F(UnixCalls, NoUniqueFileInAMissingDirectory) {
  char pattern[] = "missing/.out-XXXXXX";
  EXPECT_EQ(platform::hosted::make_unique_file(pattern), -1);
  EXPECT_TRUE(listing().empty());
}

}  // namespace
