//===-- format_without_ratio_test.cc - "%f" in a program without ratio.cc -===//
//
// Linked from format.cc alone, as the DOS programs that print no ratio are:
// the weak reference to the ratio code stays null. It must not be called.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include "platform/format.h"

namespace {

using platform::format_to_buffer;

TEST(FormatWithoutRatio, WritesPercentFAsItStands) {
  char text[64];
  platform::Ratio half{1, 2};
  EXPECT_EQ(format_to_buffer(text, sizeof text, "(%8f loops)", &half), 11u);
  EXPECT_STREQ(text, "(%8f loops)");
}

TEST(FormatWithoutRatio, LeavesTheArgumentToTheNextDirective) {
  char text[64];
  format_to_buffer(text, sizeof text, "%f %u|%s|%%", 7u, "x");
  EXPECT_STREQ(text, "%f 7|x|%");
}

}  // namespace
