//===-- driver_lookup_test.cc - vector, driver signature, block scan ------===//
#include "viewer/driver_lookup.h"

#include <gtest/gtest.h>

#include "tests/viewer/test_memory.h"

namespace viewer_test {
namespace {

// The whole of SEGMENT, and the first bytes of the 64 KiB after it, where a
// scan that failed to wrap within its segment would run on.
constexpr size_t SCAN_IMAGE_SIZE = 0x20100;

TEST(ReadVector, TakesOffsetThenSegmentLittleEndian) {
  TestMemory memory(0x400);
  memory.put({0, 0x60 * 4}, {0x34, 0x12, 0x78, 0x56});
  memory.put({0, 0xFF * 4}, {0x01, 0x02, 0x03, 0x04});
  RealModeAddress handler = viewer::read_vector(memory.view(), 0x60);
  EXPECT_EQ(handler.segment, 0x5678);
  EXPECT_EQ(handler.offset, 0x1234);
  handler = viewer::read_vector(memory.view(), 0xFF);
  EXPECT_EQ(handler.segment, 0x0403);
  EXPECT_EQ(handler.offset, 0x0201);
}

struct SignatureCase {
  const char* name;
  std::vector<uint8_t> bytes_at_plus_3;
  bool expected;
};

TEST(PacketDriverSignature, NeedsTheExactTextAndANul) {
  const RealModeAddress handler{SEGMENT, 0x0200};
  const SignatureCase cases[] = {
      {"exact", {'P', 'K', 'T', ' ', 'D', 'R', 'V', 'R', 0}, true},
      {"no NUL", {'P', 'K', 'T', ' ', 'D', 'R', 'V', 'R', ' '}, false},
      {"lower case", {'p', 'k', 't', ' ', 'd', 'r', 'v', 'r', 0}, false},
      {"short", {'P', 'K', 'T', ' ', 'D', 'R', 'V', 0, 0}, false},
      {"last byte differs", {'P', 'K', 'T', ' ', 'D', 'R', 'V', 'S', 0}, false},
  };
  for (const SignatureCase& c : cases) {
    TestMemory memory(SCAN_IMAGE_SIZE);
    memory.put(handler.plus(3), c.bytes_at_plus_3);
    EXPECT_EQ(viewer::has_packet_driver_signature(memory.view(), handler), c.expected) << c.name;
  }
}

TEST(PacketDriverSignature, IsLookedForThreeBytesOnOnly) {
  const RealModeAddress handler{SEGMENT, 0x0200};
  TestMemory memory(SCAN_IMAGE_SIZE);
  memory.put_text(handler, "PKT DRVR");
  EXPECT_FALSE(viewer::has_packet_driver_signature(memory.view(), handler));
  memory.put_text(handler.plus(4), "PKT DRVR");
  EXPECT_FALSE(viewer::has_packet_driver_signature(memory.view(), handler));
}

TEST(PacketDriverSignature, WrapsAtTheEndOfTheSegment) {
  // "PKT DRVR\0" from FFFE: "PK" at the top, the rest at offset 0 of the same
  // segment, not in the next 64 KiB.
  const RealModeAddress handler{SEGMENT, 0xFFFB};
  TestMemory memory(SCAN_IMAGE_SIZE);
  memory.put_text(handler.plus(3), "PKT DRVR");
  EXPECT_EQ(memory.bytes[SEGMENT * 16 + 0], 'T');
  EXPECT_TRUE(viewer::has_packet_driver_signature(memory.view(), handler));
}

TEST(PacketDriverSignature, BeyondTheImageReadsAsFF) {
  TestMemory memory(0x1000);
  EXPECT_EQ(memory.view().read_byte({0x0100, 0}), 0xFF);
  EXPECT_EQ(memory.view().read_dword({0x00FF, 0xE}), 0xFFFF0000u);
  EXPECT_FALSE(viewer::has_packet_driver_signature(memory.view(), {0x0100, 0}));
}

TEST(RealModeMemoryReads, WordsAndDwordsWrapWithinTheSegment) {
  // The segment's last four bytes, its first three, and the first bytes of
  // the next 64 KiB, where a read that ran on past FFFF would land.
  TestMemory memory(SCAN_IMAGE_SIZE);
  memory.put({SEGMENT, 0xFFFC}, {0x11, 0x22, 0x33, 0x44});
  memory.put({SEGMENT, 0x0000}, {0x55, 0x66, 0x77});
  memory.put({SEGMENT + 0x1000, 0x0000}, {0xA5, 0xA6, 0xA7});
  struct ReadCase {
    uint16_t offset;
    uint16_t word;
    uint32_t dword;
  };
  const ReadCase cases[] = {
      {0xFFFC, 0x2211, 0x44332211u},
      {0xFFFD, 0x3322, 0x55443322u},
      {0xFFFE, 0x4433, 0x66554433u},
      {0xFFFF, 0x5544, 0x77665544u},
  };
  for (const ReadCase& c : cases) {
    const RealModeAddress at{SEGMENT, c.offset};
    EXPECT_EQ(memory.view().read_word(at), c.word) << std::hex << c.offset;
    EXPECT_EQ(memory.view().read_dword(at), c.dword) << std::hex << c.offset;
  }
}

TEST(RealModeMemoryReads, ASignatureMayStartBeyondTheImageAndWrapIntoIt) {
  // Segment 0F00's bytes from offset 1000 lie beyond this 64 KiB image and
  // read as FF; at offset 0 it wraps back into the image.
  TestMemory memory(0x10000);
  memory.put({0x0F00, 0x0000}, {0x00});
  const char ff[] = "\xFF";
  EXPECT_EQ(memory.view().scan_for_signature({0x0F00, 0xFFF0}, 0x20, ff), 15);
  EXPECT_TRUE(memory.view().has_signature_at({0x0F00, 0xFFFF}, ff));
  EXPECT_FALSE(memory.view().has_signature_at({0x0F00, 0xFFFE}, ff));
  EXPECT_EQ(memory.view().scan_for_signature({0x0F00, 0xFFF0}, 15, ff), 15);
  EXPECT_EQ(memory.view().scan_for_signature({0x0F00, 0xFFF0}, 0, ff), 0);
}

// Where find_signature reports a block, as a distance from the handler, or
// -1 for not found.
long found_distance(const TestMemory& memory, RealModeAddress handler, const char* signature) {
  viewer::SignatureSearch search = viewer::find_signature(memory.view(), handler, signature);
  if (!search.found) return -1;
  EXPECT_EQ(search.address.segment, handler.segment);
  return static_cast<uint16_t>(search.address.offset - handler.offset);
}

TEST(FindSignature, LooksAtTheTenThousandOffsetsFromTheHandler) {
  const RealModeAddress handler{SEGMENT, 0x0100};
  struct WindowCase {
    uint16_t distance;
    long expected;
  };
  const WindowCase cases[] = {{0, 0}, {1, 1}, {9998, 9998}, {9999, 9999}, {10000, -1}, {20000, -1}};
  for (const WindowCase& c : cases) {
    TestMemory memory(SCAN_IMAGE_SIZE);
    memory.put_text(handler.plus(c.distance), "IPXSTAT");
    EXPECT_EQ(found_distance(memory, handler, "IPXSTAT"), c.expected) << "block at +" << c.distance;
  }
}

TEST(FindSignature, NeverLooksBeforeTheHandler) {
  const RealModeAddress handler{SEGMENT, 0x0100};
  TestMemory memory(SCAN_IMAGE_SIZE);
  memory.put_text({SEGMENT, 0x00FF}, "RTE_TABL");
  EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), -1);
}

TEST(FindSignature, WrapsWithinTheHandlersSegment) {
  const RealModeAddress handler{SEGMENT, 0xF000};
  TestMemory memory(SCAN_IMAGE_SIZE);
  // Straddling the top of the segment, and wholly after the wrap.
  memory.put_text({SEGMENT, 0xFFFC}, "IPXSTAT");
  memory.put_text({SEGMENT, 0x1000}, "RTE_TABL");
  // Where an unwrapped scan would run on: the next segment's first bytes.
  memory.put_text({SEGMENT + 0x1000, 0x0000}, "RTE_TABL");
  EXPECT_EQ(found_distance(memory, handler, "IPXSTAT"), 0x0FFC);
  EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), 0x2000);
  // 9999 bytes from F000 reach 170F (wrapped); 1710 lies outside.
  TestMemory last(SCAN_IMAGE_SIZE);
  last.put_text({SEGMENT, 0x170F}, "RTE_TABL");
  EXPECT_EQ(found_distance(last, handler, "RTE_TABL"), 9999);
  TestMemory beyond(SCAN_IMAGE_SIZE);
  beyond.put_text({SEGMENT, 0x1710}, "IPXSTAT");
  EXPECT_EQ(found_distance(beyond, handler, "IPXSTAT"), -1);
}

TEST(FindSignature, TheMatchNearestTheHandlerWins) {
  const RealModeAddress handler{SEGMENT, 0x0100};
  TestMemory memory(SCAN_IMAGE_SIZE);
  memory.put_text(handler.plus(500), "RTE_TABL");
  memory.put_text(handler.plus(40), "RTE_TABL");
  memory.put_text(handler.plus(9000), "RTE_TABL");
  EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), 40);
}

TEST(FindSignature, SkipsASignatureWithoutItsNul) {
  const RealModeAddress handler{SEGMENT, 0x0100};
  TestMemory memory(SCAN_IMAGE_SIZE, 0x20);
  memory.put_text(handler.plus(10), "IPXSTAT", false);  // then a blank
  memory.put_text(handler.plus(50), "IPXSTATS");        // longer name
  memory.put_text(handler.plus(90), "ipxstat");         // wrong case
  memory.put_text(handler.plus(130), "IPXSTAT");
  EXPECT_EQ(found_distance(memory, handler, "IPXSTAT"), 130);
  EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), -1);
}

TEST(FindSignature, AFalseStartHidesNoBlockThatOverlapsIt) {
  // Texts whose first characters begin the signature again before it has
  // failed: the scan goes on at the offset after each false start, not after
  // the bytes the comparison looked at.
  const RealModeAddress handler{SEGMENT, 0x0100};
  struct FalseStartCase {
    uint16_t distance;  // where the text goes; a NUL follows it
    const char* text;
    long expected;
  };
  const FalseStartCase cases[] = {
      {10, "RRTE_TABL", 11},           {10, "RTE_RTE_TABL", 14}, {10, "RTE_TABRTE_TABL", 17},
      {9992, "RTE_TABLRTE_TABL", -1},                    // the second one starts at +10000
      {9990, "RTE_TABRTE_TABL", 9997}, {9999, "R", -1},  // the window's last offset, then nothing
  };
  for (const FalseStartCase& c : cases) {
    TestMemory memory(SCAN_IMAGE_SIZE);
    memory.put_text(handler.plus(c.distance), c.text);
    EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), c.expected) << c.text;
  }
}

TEST(FindSignature, StopsAtTheImageEnd) {
  // A block cut by the end of the image: its NUL would lie beyond, where
  // bytes read as FF, so it is no block.
  const RealModeAddress handler{0x0100, 0x0000};
  TestMemory memory(0x1000 + 40 + 8);
  memory.put_text(handler.plus(40), "RTE_TABL");
  EXPECT_EQ(found_distance(memory, handler, "RTE_TABL"), -1);
}

}  // namespace
}  // namespace viewer_test
