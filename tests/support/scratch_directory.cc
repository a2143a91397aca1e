//===-- scratch_directory.cc - each test in an empty directory of its own -===//
#include "tests/support/scratch_directory.h"

#include <stdlib.h>

#include <algorithm>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

void ScratchDirectory::SetUp() {
  previous_ = fs::current_path();
  std::string name = (fs::temp_directory_path() / "scratch-XXXXXX").string();
  ASSERT_NE(::mkdtemp(name.data()), nullptr);
  directory_ = name;
  fs::current_path(directory_);
}

void ScratchDirectory::TearDown() {
  fs::current_path(previous_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::vector<std::string> ScratchDirectory::listing(const fs::path& where) const {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory_ / where))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
