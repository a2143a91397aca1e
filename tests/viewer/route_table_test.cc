//===-- route_table_test.cc - the route table listing ---------------------===//
#include "viewer/route_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/captured_run.h"
#include "tests/viewer/test_memory.h"

namespace viewer_test {
namespace {

const char HEADER[] =
    "Ether              Net          Node               Gate               "
    "Type Age\n";

// 25 bytes: Ether, Net, Node, Gate, Type, Age (little-endian).
std::vector<uint8_t> route_entry(std::vector<uint8_t> addresses, uint8_t type, uint16_t age) {
  addresses.push_back(type);
  addresses.push_back(static_cast<uint8_t>(age));
  addresses.push_back(static_cast<uint8_t>(age >> 8));
  return addresses;
}

const std::vector<uint8_t> FIRST =
    route_entry({0x00, 0x60, 0x8c, 0x12, 0x34, 0x56, 0x00, 0x00, 0x00, 0x01, 0x02,
                 0x60, 0x8c, 0xab, 0xcd, 0xef, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
                0x05, 65535);
const char FIRST_LINE[] =
    "00:60:8c:12:34:56  00:00:00:01  02:60:8c:ab:cd:ef  "
    "ff:ff:ff:ff:ff:ff   5  65535\n";
const std::vector<uint8_t> SECOND =
    route_entry({0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0xde, 0xad, 0xbe, 0xef, 0x00,
                 0x00, 0x00, 0x00, 0x00, 0x01, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f},
                0xa1, 0);
const char SECOND_LINE[] =
    "10:20:30:40:50:60  de:ad:be:ef  00:00:00:00:00:01  "
    "0a:0b:0c:0d:0e:0f  a1  0\n";

test_support::CapturedRun listing(const TestMemory& memory, RealModeAddress handler = HANDLER) {
  return test_support::run_captured(
      [&] { return viewer::list_route_table(memory.view(), handler) ? 0 : 1; });
}

TEST(ListRouteTable, ListsTheEntriesUpToTheEndOffset) {
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, HANDLER);
  RealModeAddress block = HANDLER.plus(0x40);  // 1000:0140
  RealModeAddress table = memory.put_route_block(block, 2, 0x017C);
  memory.put(table, FIRST);
  memory.put(table.plus(25), SECOND);
  test_support::CapturedRun run = listing(memory);
  EXPECT_EQ(run.output, std::string("RTE found at 1000: 140\n"
                                    "Max route entries: 2\n"
                                    "RTE end at 1000: 17c\n") +
                            HEADER + FIRST_LINE + SECOND_LINE);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ListRouteTable, EndOffsetAloneBoundsTheListing) {
  // The table starts at 014A; entries at 014A, 0163, 017C, 0195, ...
  struct EndCase {
    const char* name;
    int8_t count;
    uint16_t end_offset;
    size_t entries;
  };
  const EndCase cases[] = {
      {"end at the table's start", 2, 0x014A, 0},
      {"end below the table's start", 2, 0x0010, 0},
      {"end zero", 0, 0x0000, 0},
      {"end one byte into the table", 2, 0x014B, 1},
      {"end on the second entry's first byte", 2, 0x0163, 1},
      {"end one byte past it", 2, 0x0164, 2},
      {"no slots, end after two entries", 0, 0x017C, 2},
      {"end beyond the slots", 1, 0x0195, 3},
  };
  for (const EndCase& c : cases) {
    TestMemory memory(IMAGE_SIZE);
    memory.install_driver(0x60, HANDLER);
    memory.put_route_block(HANDLER.plus(0x40), c.count, c.end_offset);
    test_support::CapturedRun run = listing(memory);
    size_t header_at = run.output.find(HEADER);
    ASSERT_NE(header_at, std::string::npos) << c.name;
    std::string entries = run.output.substr(header_at + sizeof HEADER - 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), static_cast<long>(c.entries))
        << c.name << "\n"
        << run.output;
  }
}

TEST(ListRouteTable, EntriesBeyondTheSlotsShowTheEndWordItself) {
  // One slot; the end word 0195 stands where the second entry begins, so the
  // second line starts with its bytes 95 01, and a third entry follows.
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, HANDLER);
  RealModeAddress table = memory.put_route_block(HANDLER.plus(0x40), 1, 0x0195);
  memory.put(table, FIRST);
  EXPECT_EQ(listing(memory).output, std::string("RTE found at 1000: 140\n"
                                                "Max route entries: 1\n"
                                                "RTE end at 1000: 195\n") +
                                        HEADER + FIRST_LINE +
                                        "95:01:00:00:00:00  00:00:00:00  00:00:00:00:00:00  "
                                        "00:00:00:00:00:00   0  0\n"
                                        "00:00:00:00:00:00  00:00:00:00  00:00:00:00:00:00  "
                                        "00:00:00:00:00:00   0  0\n");
}

TEST(ListRouteTable, AnEntryCutByTheEndOffsetIsPrintedWhole) {
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, HANDLER);
  RealModeAddress table = memory.put_route_block(HANDLER.plus(0x40), 2, 0x0164);
  memory.put(table, FIRST);
  memory.put(table.plus(25), SECOND);
  std::string output = listing(memory).output;
  EXPECT_EQ(output.substr(output.find(HEADER)), std::string(HEADER) + FIRST_LINE + SECOND_LINE);
}

TEST(ListRouteTable, ATableAtTheSegmentsTopWrapsToItsStart) {
  // Block at FFE0, table at FFEA: the first entry's last 3 bytes lie at
  // 0000-0002, the second entry at 0003, the end word (2 slots) at 001C.
  // With the end at FFF0 the listing runs on round the segment: entry
  // offsets 0003 + 25 j climb to FFDF, and the next one, FFF8, is the first
  // not below FFF0: 2622 entries in all.
  const RealModeAddress handler{SEGMENT, 0xFF00};
  TestMemory memory(IMAGE_SIZE + 0x100, 0xEE);
  memory.install_driver(0x60, handler);
  RealModeAddress table = memory.put_route_block({SEGMENT, 0xFFE0}, 2, 0xFFF0);
  memory.put(table, FIRST);
  memory.put(table.plus(25), SECOND);
  // The wrapped bytes really are at the segment's start.
  EXPECT_EQ(memory.bytes[SEGMENT * 16 + 0], 0x05);
  EXPECT_EQ(memory.bytes[SEGMENT * 16 + 0x1C], 0xF0);
  std::string output = listing(memory, handler).output;
  const std::string start = std::string(
                                "RTE found at 1000:ffe0\n"
                                "Max route entries: 2\n"
                                "RTE end at 1000:fff0\n") +
                            HEADER + FIRST_LINE + SECOND_LINE +
                            "f0:ff:ee:ee:ee:ee  ee:ee:ee:ee  ee:ee:ee:ee:ee:ee  "
                            "ee:ee:ee:ee:ee:ee  ee  61166\n";
  EXPECT_EQ(output.substr(0, start.size()), start);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 4 + 2622);
}

TEST(ListRouteTable, ANegativeCountTakesTheEndWordBeforeTheTable) {
  // Count -2 (FE): the end word is 50 bytes before the table at 001A, at
  // FFE8 of the same segment.
  const RealModeAddress handler{SEGMENT, 0x0000};
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, handler);
  memory.put_text({SEGMENT, 0x0010}, "RTE_TABL");
  memory.put({SEGMENT, 0x0019}, {0xFE});
  memory.put_word({SEGMENT, 0xFFE8}, 0x001A + 25);
  memory.put({SEGMENT, 0x001A}, FIRST);
  EXPECT_EQ(listing(memory, handler).output, std::string("RTE found at 1000:  10\n"
                                                         "Max route entries: -2\n"
                                                         "RTE end at 1000:  33\n") +
                                                 HEADER + FIRST_LINE);
}

TEST(ListRouteTable, CountsFrom128UpPrintAsNegative) {
  const int8_t counts[] = {-128, -1, 127};
  for (int8_t count : counts) {
    TestMemory memory(IMAGE_SIZE);
    memory.install_driver(0x60, HANDLER);
    memory.put_route_block(HANDLER.plus(0x40), count, 0);
    EXPECT_NE(listing(memory).output.find("Max route entries: " + std::to_string(count) + "\n"),
              std::string::npos);
  }
}

TEST(ListRouteTable, AnEndOffsetBehindTheTableRunsThroughTheWholeSegment) {
  // End FFFF with the table at 014A: entry offsets step by 25 modulo 65536
  // until one is FFFF, after wrapping round the segment many times.
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, HANDLER);
  memory.put_route_block(HANDLER.plus(0x40), 0, 0xFFFF);
  std::string output = listing(memory).output;
  // The first k with 014A + 25 k = FFFF (mod 65536): 25 * 23593 = 1 (mod
  // 65536), so k = (FFFF - 014A) * 23593 mod 65536 = 65205 * 23593 mod
  // 65536 = 55037, and entries 0 to 55036 are listed.
  std::string entries = output.substr(output.find(HEADER) + sizeof HEADER - 1);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 55037);
}

TEST(ListRouteTable, PadsSegmentAndOffsetWithBlanks) {
  const RealModeAddress handler{0x0123, 0x0004};
  TestMemory memory(0x20000);
  memory.install_driver(0x60, handler);
  memory.put_route_block({0x0123, 0x0020}, 0, 0x0005);
  EXPECT_EQ(listing(memory, handler).output, std::string("RTE found at  123:  20\n"
                                                         "Max route entries: 0\n"
                                                         "RTE end at  123:   5\n") +
                                                 HEADER);
}

TEST(ListRouteTable, AMissingBlockIsReported) {
  TestMemory memory(IMAGE_SIZE);
  memory.install_driver(0x60, HANDLER);
  memory.put_text(HANDLER.plus(100), "RTE_TABL", false);
  memory.put(HANDLER.plus(108), {' '});
  test_support::CapturedRun run = listing(memory);
  EXPECT_EQ(run.output, "RTE not found\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
}  // namespace viewer_test
