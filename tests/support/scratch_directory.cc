//===-- scratch_directory.cc - each test in an empty directory of its own -===//
#include "tests/support/scratch_directory.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

// Gives the whole file as bytes, or "(none)" when it cannot be opened.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return "(none)";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void put(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

bool on_windows() {
#ifdef _WIN32
  return true;
#else
  return false;
#endif
}

// Tries up to 100 random names under the system temporary directory. create_directory fails on a
// name that already exists, so a taken name is skipped. Returns an empty path when every attempt
// fails, and SetUp asserts against that.
fs::path make_temporary_directory(const std::string& prefix) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = fs::temp_directory_path() / (prefix + std::to_string(random()));
    std::error_code error;
    if (fs::create_directory(name, error)) return name;
  }
  return {};
}

// Saves the working directory before entering the scratch one, so TearDown can go back to it
// before removing the scratch directory and everything in it.
void ScratchDirectory::SetUp() {
  previous_ = fs::current_path();
  directory_ = make_temporary_directory("scratch-");
  ASSERT_FALSE(directory_.empty()) << "no scratch directory in " << fs::temp_directory_path();
  fs::current_path(directory_);
}

void ScratchDirectory::TearDown() {
  fs::current_path(previous_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

// `where` is taken relative to the scratch directory. The names are sorted because
// directory_iterator gives no set order.
std::vector<std::string> ScratchDirectory::listing(const fs::path& where) const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_ / where))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
