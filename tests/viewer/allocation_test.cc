//===-- allocation_test.cc - the scan and the listing allocate nothing ----===//
//
// Its own program: the allocation counter replaces the global allocation
// functions, which must not disturb the other tests.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include "tests/support/allocation_counter.h"
#include "tests/support/fake_platform.h"
#include "tests/viewer/test_memory.h"
#include "viewer/driver_lookup.h"
#include "viewer/ipx_stats.h"
#include "viewer/route_table.h"

namespace viewer_test {
namespace {

// Console output goes to fixed storage: capturing into a string would itself
// allocate.
char console[1 << 16];
size_t console_used = 0;

void capture(platform::Stream, const char* bytes, size_t count) {
  for (size_t i = 0; i < count && console_used < sizeof console; ++i)
    console[console_used++] = bytes[i];
}

TEST(Allocation, TheScansAndReportsAllocateNothing) {
  const RealModeAddress handler{0x1000, 0xF000};
  TestMemory memory(0x20000);
  memory.install_driver(0x60, handler);
  // Blocks far into the window, wrapped, with a few entries to list.
  RealModeAddress table = memory.put_route_block({0x1000, 0x1000}, 4, 0x1000 + 10 + 4 * 25);
  for (uint16_t b = 0; b < 100; ++b) memory.put(table.plus(b), {0x5A});
  memory.put_stats_block({0x1000, 0x1200}, {1, 2, 3, 4, 3, 4});

  fake_platform::capture_console(capture);
  long before = test_support::allocations_so_far();
  bool table_found = viewer::list_route_table(memory.view(), handler);
  bool stats_found = viewer::show_ipx_stats(memory.view(), handler);
  long during = test_support::allocations_so_far() - before;
  fake_platform::capture_console(nullptr);

  EXPECT_TRUE(table_found);
  EXPECT_TRUE(stats_found);
  EXPECT_EQ(during, 0);
  // The runs did print: the capture saw both reports.
  std::string printed(console, console_used);
  EXPECT_NE(printed.find("RTE found at 1000:1000\n"), std::string::npos);
  EXPECT_NE(printed.find("5a:5a:5a"), std::string::npos);
  EXPECT_NE(printed.find("(0.750000 loops/lookup)\n"), std::string::npos);
}

}  // namespace
}  // namespace viewer_test
