//===-- files_test.cc - the Windows file layer ----------------------------===//
#include <gtest/gtest.h>

TEST(WindowsFiles, Placeholder) {}
