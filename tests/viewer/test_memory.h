//===-- test_memory.h - small real-mode memory images for viewer tests ----===//
#ifndef TESTS_VIEWER_TEST_MEMORY_H
#define TESTS_VIEWER_TEST_MEMORY_H

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/real_mode_memory.h"

namespace viewer_test {

using platform::RealModeAddress;
using platform::RealModeMemory;

/// Where most tests put the driver: its handler at 1000:0100, in an image of
/// 128 KiB that holds the whole of its segment and nothing after it.
constexpr uint16_t SEGMENT = 0x1000;
constexpr size_t IMAGE_SIZE = 0x20000;
constexpr RealModeAddress HANDLER{SEGMENT, 0x0100};

/// One counter value per field of the statistics block, in block order.
struct IpxCounters {
  uint32_t queue_full = 0;
  uint32_t route_drops = 0;
  uint32_t send_cache_misses = 0;
  uint32_t receive_cache_misses = 0;
  uint32_t loops = 0;
  uint32_t total_route_lookups = 0;
};

/// A memory image of exactly `size` bytes (reads beyond it give 0xFF), with
/// writers that wrap within a segment as the viewer's reads do. Bytes that
/// would land beyond the image are dropped.
class TestMemory {
 public:
  explicit TestMemory(size_t size, uint8_t fill = 0) : bytes(size, fill) {}
  TestMemory(const TestMemory&) = delete;
  TestMemory& operator=(const TestMemory&) = delete;

  void put(RealModeAddress at, const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); ++i) {
      uint32_t physical = uint32_t{at.segment} * 16 + static_cast<uint16_t>(at.offset + i);
      if (physical < bytes.size()) bytes[physical] = data[i];
    }
  }
  void put(RealModeAddress at, std::initializer_list<uint8_t> data) {
    put(at, std::vector<uint8_t>(data));
  }
  /// The text's bytes, and a NUL after them when `terminate`.
  void put_text(RealModeAddress at, const std::string& text, bool terminate = true) {
    std::vector<uint8_t> data(text.begin(), text.end());
    if (terminate) data.push_back(0);
    put(at, data);
  }
  void put_word(RealModeAddress at, uint16_t value) {
    put(at, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
  }
  void put_dword(RealModeAddress at, uint32_t value) {
    put_word(at, static_cast<uint16_t>(value));
    put_word(at.plus(2), static_cast<uint16_t>(value >> 16));
  }

  void set_vector(uint8_t interrupt, RealModeAddress handler) {
    put_word({0, static_cast<uint16_t>(interrupt * 4)}, handler.offset);
    put_word({0, static_cast<uint16_t>(interrupt * 4 + 2)}, handler.segment);
  }

  /// Vector and "PKT DRVR" at the handler's offset + 3.
  void install_driver(uint8_t interrupt, RealModeAddress handler) {
    set_vector(interrupt, handler);
    put_text(handler.plus(3), "PKT DRVR");
  }

  /// "RTE_TABL", the slot count and the end word after `count` slots; the
  /// slots themselves are left as they are. Gives the table's start.
  RealModeAddress put_route_block(RealModeAddress at, int8_t count, uint16_t end_offset) {
    put_text(at, "RTE_TABL");
    put(at.plus(9), {static_cast<uint8_t>(count)});
    RealModeAddress table = at.plus(10);
    put_word(table.plus(static_cast<uint16_t>(count * 25)), end_offset);
    return table;
  }

  void put_stats_block(RealModeAddress at, const IpxCounters& c) {
    put_text(at, "IPXSTAT");
    put_dword(at.plus(8), c.queue_full);
    put_dword(at.plus(12), c.route_drops);
    put_dword(at.plus(16), c.send_cache_misses);
    put_dword(at.plus(20), c.receive_cache_misses);
    put_dword(at.plus(24), c.loops);
    put_dword(at.plus(28), c.total_route_lookups);
  }

  /// Real-mode memory that is this image. It is read in place, so
  /// sanitizers see any read past its end.
  RealModeMemory view() const {
    return RealModeMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }

  std::vector<uint8_t> bytes;
};

}  // namespace viewer_test

#endif
