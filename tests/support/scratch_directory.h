//===-- scratch_directory.h - each test in an empty directory of its own --===//
#ifndef TESTS_SUPPORT_SCRATCH_DIRECTORY_H
#define TESTS_SUPPORT_SCRATCH_DIRECTORY_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

/// A new empty directory in the system's temporary one, its name `prefix`
/// and a number nobody uses (Windows has no mkdtemp); empty on failure.
std::filesystem::path make_temporary_directory(const std::string& prefix);

/// The bytes of the file at `path`; "(none)" when it cannot be opened.
std::string contents(const std::filesystem::path& path);

/// Makes the file at `path` hold `text` alone.
void put(const std::filesystem::path& path, const std::string& text);

/// True in the Windows build, whose file names follow other rules than
/// Linux's ("a:" is a drive, a trailing dot is dropped, links and devices
/// are made otherwise): a test of names that only Linux has skips there.
bool on_windows();

/// Every test in its own empty directory, which is the current one while it
/// runs: the names the programs and the platform take are relative to it.
class ScratchDirectory : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// The names in a directory of the scratch directory, sorted.
  std::vector<std::string> listing(const std::filesystem::path& where = ".") const;

  std::filesystem::path directory_;  // absolute

 private:
  std::filesystem::path previous_;
};

}  // namespace test_support

#endif
