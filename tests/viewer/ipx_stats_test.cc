//===-- ipx_stats_test.cc - the statistics report -------------------------===//
#include "viewer/ipx_stats.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/captured_run.h"
#include "tests/viewer/test_memory.h"

namespace viewer_test {
namespace {

// Runs show_ipx_stats on the image with its output captured, and turns its result into the status:
// 0 when the block was found, 1 when not.
test_support::CapturedRun report(const TestMemory& memory, RealModeAddress handler = HANDLER) {
  return test_support::run_captured(
      [&] { return viewer::show_ipx_stats(memory.view(), handler) ? 0 : 1; });
}

TEST(ShowIpxStats, PrintsTheSixCountersInBlockOrder) {
  TestMemory memory(IMAGE_SIZE);
  // The block sits 0x40 past HANDLER, so the first line reads 1000:0140. The last two counters are
  // loops and then total lookups, so the line shows 4 lookups and 3 loops, and the ratio is 3 / 4
  // = 0.750000.
  memory.put_stats_block(HANDLER.plus(0x40), {1, 2, 3, 4, 3, 4});
  test_support::CapturedRun run = report(memory);
  EXPECT_EQ(run.output,
            "STATS found at 1000:0140\n"
            "IPX stats.\n"
            "queue full: 1\n"
            "route drops: 2\n"
            "send cache misses: 3\n"
            "receive cache misses: 4\n"
            "total route lookups: 4, loops: 3, (0.750000 loops/lookup)\n");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ShowIpxStats, CountersAreUnsigned32Bit) {
  TestMemory memory(IMAGE_SIZE);
  // Each counter prints as unsigned: 0x80000000 gives 2147483648 and not a negative number, and
  // 0x01020304 gives 16909060.
  memory.put_stats_block(HANDLER.plus(0x40),
                         {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x01020304u, 0, 0});
  EXPECT_EQ(report(memory).output,
            "STATS found at 1000:0140\n"
            "IPX stats.\n"
            "queue full: 2147483648\n"
            "route drops: 4294967295\n"
            "send cache misses: 2147483647\n"
            "receive cache misses: 16909060\n"
            "total route lookups: 0, loops: 0, (0.000000 loops/lookup)\n");
}

TEST(ShowIpxStats, RatioOfLoopsToLookups) {
  struct RatioCase {
    uint32_t loops;
    uint32_t lookups;
    const char* line;
  };
  // The ratio prints with six decimals and rounds, so 2 / 3 shows as 0.666667. With 4294967295
  // loops over 4294967294 lookups it still prints as 1.000000.
  const RatioCase cases[] = {
      {0, 0, "total route lookups: 0, loops: 0, (0.000000 loops/lookup)\n"},
      // No lookups: the loops are divided by 1, the total stays 0.
      {7, 0, "total route lookups: 0, loops: 7, (7.000000 loops/lookup)\n"},
      {4294967295u, 0,
       "total route lookups: 0, loops: 4294967295, "
       "(4294967295.000000 loops/lookup)\n"},
      {4294967295u, 1,
       "total route lookups: 1, loops: 4294967295, "
       "(4294967295.000000 loops/lookup)\n"},
      {1, 3, "total route lookups: 3, loops: 1, (0.333333 loops/lookup)\n"},
      {2, 3, "total route lookups: 3, loops: 2, (0.666667 loops/lookup)\n"},
      {1, 4294967295u,
       "total route lookups: 4294967295, loops: 1, "
       "(0.000000 loops/lookup)\n"},
      {4294967295u, 4294967294u,
       "total route lookups: 4294967294, loops: 4294967295, "
       "(1.000000 loops/lookup)\n"},
      {1000000, 7,
       "total route lookups: 7, loops: 1000000, "
       "(142857.142857 loops/lookup)\n"},
  };
  for (const RatioCase& c : cases) {
    TestMemory memory(IMAGE_SIZE);
    IpxCounters counters;
    counters.loops = c.loops;
    counters.total_route_lookups = c.lookups;
    memory.put_stats_block(HANDLER.plus(0x40), counters);
    std::string output = report(memory).output;
    // rfind keeps only the last line of the report, the one this case changes.
    EXPECT_EQ(output.substr(output.rfind("total route lookups")), c.line);
  }
}

TEST(ShowIpxStats, ABlockAtTheSegmentsTopWrapsToItsStart) {
  // Signature at FFF0; loops and lookups at 0008 and 000C.
  const RealModeAddress handler{SEGMENT, 0xFF00};
  // The block is 8 name bytes and then six 4-byte counters, so counters from the third on wrap to
  // offsets 0000 through 000F. The 0xEE fill sets apart every byte the block did not write.
  TestMemory memory(IMAGE_SIZE + 0x100, 0xEE);
  memory.put_stats_block({SEGMENT, 0xFFF0}, {10, 20, 30, 40, 9, 3});
  // Loops' low byte lies at the start of the same segment, which shows that the block was written
  // wrapped.
  EXPECT_EQ(memory.bytes[SEGMENT * 16 + 0x08], 9);
  EXPECT_EQ(report(memory, handler).output,
            "STATS found at 1000:fff0\n"
            "IPX stats.\n"
            "queue full: 10\n"
            "route drops: 20\n"
            "send cache misses: 30\n"
            "receive cache misses: 40\n"
            "total route lookups: 3, loops: 9, (3.000000 loops/lookup)\n");
}

TEST(ShowIpxStats, PadsSegmentAndOffsetWithZeros) {
  const RealModeAddress handler{0x0123, 0x0004};
  TestMemory memory(0x20000);
  memory.put_stats_block({0x0123, 0x0020}, {});
  // Twenty-five characters are exactly the first line: 15 for the text, 9 for "0123:0020" and 1
  // for the line end.
  EXPECT_EQ(report(memory, handler).output.substr(0, 25), "STATS found at 0123:0020\n");
}

TEST(ShowIpxStats, AMissingBlockIsReported) {
  // Filling with blanks means the unterminated name is followed by 0x20 rather than a zero byte.
  TestMemory memory(IMAGE_SIZE, 0x20);
  // Not blocks: no NUL after the name, and a name cut short.
  memory.put_text(HANDLER.plus(0x40), "IPXSTAT", false);
  memory.put_text(HANDLER.plus(0x80), "IPXSTA");
  test_support::CapturedRun run = report(memory);
  EXPECT_EQ(run.output, "STATS not found\n");
  // A missing block gives status 1 as well as the message.
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace viewer_test
