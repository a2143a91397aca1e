//===-- ipx_stats.cc - the driver's IPX counters and their report ---------===//
#include "viewer/ipx_stats.h"

#include "platform/console.h"
#include "platform/format.h"

namespace viewer {
namespace {

// Counter offsets from the first byte of "IPXSTAT"; each is 32-bit.
constexpr uint16_t QUEUE_FULL = 8;
constexpr uint16_t ROUTE_DROPS = 12;
constexpr uint16_t SEND_CACHE_MISSES = 16;
constexpr uint16_t RECEIVE_CACHE_MISSES = 20;
constexpr uint16_t LOOPS = 24;
constexpr uint16_t TOTAL_ROUTE_LOOKUPS = 28;

}  // namespace

bool show_ipx_stats(const RealModeMemory& memory, RealModeAddress handler) {
  SignatureSearch block = find_signature(memory, handler, "IPXSTAT");
  if (!block.found) {
    platform::out("STATS not found\n");
    return false;
  }
  RealModeAddress at = block.address;
  platform::out("STATS found at %04x:%04x\n", unsigned{at.segment},
                unsigned{at.offset});

  // The driver may count on while we print: each line reads its own values.
  platform::out("IPX stats.\n");
  platform::out("queue full: %lu\n", memory.read_dword(at.plus(QUEUE_FULL)));
  platform::out("route drops: %lu\n", memory.read_dword(at.plus(ROUTE_DROPS)));
  platform::out("send cache misses: %lu\n",
                memory.read_dword(at.plus(SEND_CACHE_MISSES)));
  platform::out("receive cache misses: %lu\n",
                memory.read_dword(at.plus(RECEIVE_CACHE_MISSES)));

  uint32_t lookups = memory.read_dword(at.plus(TOTAL_ROUTE_LOOKUPS));
  uint32_t loops = memory.read_dword(at.plus(LOOPS));
  platform::Ratio per_lookup{loops, lookups == 0 ? 1u : lookups};
  platform::out("total route lookups: %lu, loops: %lu, (%f loops/lookup)\n",
                lookups, loops, &per_lookup);
  return true;
}

}  // namespace viewer
