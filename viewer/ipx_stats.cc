//===-- ipx_stats.cc - the driver's IPX counters and their report ---------===//
#include "viewer/ipx_stats.h"

#include "platform/console.h"
#include "platform/ratio.h"

namespace viewer {
namespace {

// Counter offsets from the first byte of "IPXSTAT"; each is 32-bit.
constexpr uint16_t LOOPS_OFFSET = 24;
constexpr uint16_t TOTAL_ROUTE_LOOKUPS_OFFSET = 28;

// The counters printed one to a line: one after another from
// FIRST_COUNTER_OFFSET on, at 8, 12, 16 and 20. The table holds only their
// formats: an offset beside each pointer would take 4 bytes with padding.
constexpr uint16_t FIRST_COUNTER_OFFSET = 8;
constexpr const char* COUNTER_FORMATS[] = {
    "queue full: %lu\n",
    "route drops: %lu\n",
    "send cache misses: %lu\n",
    "receive cache misses: %lu\n",
};
static_assert(FIRST_COUNTER_OFFSET + 4 * (sizeof COUNTER_FORMATS / sizeof COUNTER_FORMATS[0]) ==
                  LOOPS_OFFSET,
              "the four counters fill the bytes up to the loop counter");

}  // namespace

bool show_ipx_stats(const RealModeMemory& memory, RealModeAddress handler) {
  SignatureSearch block = find_signature(memory, handler, "IPXSTAT");
  if (!block.found) {
    platform::out("STATS not found\n");
    return false;
  }
  RealModeAddress at = block.address;
  platform::out("STATS found at %04x:%04x\n", unsigned{at.segment}, unsigned{at.offset});

  // The driver may count on while we print: each line reads its own values.
  platform::out("IPX stats.\n");
  uint16_t offset = FIRST_COUNTER_OFFSET;
  for (const char* format : COUNTER_FORMATS) {
    platform::out(format, memory.read_dword(at.plus(offset)));
    offset += sizeof(uint32_t);
  }

  uint32_t lookups = memory.read_dword(at.plus(TOTAL_ROUTE_LOOKUPS_OFFSET));
  uint32_t loops = memory.read_dword(at.plus(LOOPS_OFFSET));
  // No lookups yet: a divisor of 0 counts as 1, so the loops show as such.
  char ratio[platform::RATIO_TEXT_MAX + 1];
  char* ratio_end = ratio + platform::RATIO_TEXT_MAX;
  *ratio_end = '\0';
  platform::out("total route lookups: %lu, loops: %lu, (%s loops/lookup)\n", lookups, loops,
                platform::format_ratio(loops, lookups, ratio_end));
  return true;
}

}  // namespace viewer
