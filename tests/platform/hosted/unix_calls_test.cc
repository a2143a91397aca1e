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

}  // namespace
