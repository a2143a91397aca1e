//===-- route_table.cc - the driver's route table and its listing ---------===//
#include "viewer/route_table.h"

#include "platform/console.h"

namespace viewer {
namespace {

// RouteEntry: Ether[6] Net[4] Node[6] Gate[6] Type Age(16-bit).
constexpr uint16_t ADDRESS_BYTES = 22;
constexpr uint16_t TYPE_OFFSET = 22;
constexpr uint16_t AGE_OFFSET = 23;

// An entry's line is
//   "%02x:%02x:%02x:%02x:%02x:%02x  %02x:%02x:%02x:%02x  "
//   "%02x:%02x:%02x:%02x:%02x:%02x  %02x:%02x:%02x:%02x:%02x:%02x  %2x  %u\n"
// with the 22 address bytes in memory order, then Type and Age. It goes out
// a field at a time, for size: one call with 24 arguments takes far more
// code. Ether, Net, Node and Gate end at bytes 5,
// 9, 15 and 21: bit i of this mask is set when byte i ends an address, and
// two blanks follow it; a colon follows the others.
constexpr uint32_t ADDRESS_END_MASK = 1u << 5 | 1u << 9 | 1u << 15 | 1u << 21;

void print_route_entry(const RealModeMemory& memory, RealModeAddress entry) {
  for (uint16_t i = 0; i < ADDRESS_BYTES; ++i)
    platform::out((ADDRESS_END_MASK >> i & 1) != 0 ? "%02x  " : "%02x:",
                  unsigned{memory.read_byte(entry.plus(i))});
  platform::out("%2x  %u\n", unsigned{memory.read_byte(entry.plus(TYPE_OFFSET))},
                unsigned{memory.read_word(entry.plus(AGE_OFFSET))});
}

}  // namespace

bool list_route_table(const RealModeMemory& memory, RealModeAddress handler) {
  SignatureSearch block = find_signature(memory, handler, "RTE_TABL");
  if (!block.found) {
    platform::out("RTE not found\n");
    return false;
  }
  uint16_t segment = block.address.segment;
  platform::out("RTE found at %4x:%4x\n", unsigned{segment}, unsigned{block.address.offset});

  auto slots = static_cast<int8_t>(memory.read_byte(block.address.plus(ROUTE_COUNT_OFFSET)));
  platform::out("Max route entries: %d\n", int{slots});

  // A negative count puts the end word before the table; offsets wrap.
  RealModeAddress table = block.address.plus(ROUTE_TABLE_OFFSET);
  uint16_t end_offset =
      memory.read_word(table.plus(static_cast<uint16_t>(slots * ROUTE_ENTRY_SIZE)));
  platform::out("RTE end at %4x:%4x\n", unsigned{segment}, unsigned{end_offset});

  platform::out(
      "Ether              Net          Node               Gate               "
      "Type Age\n");
  // The end offset alone bounds the listing. Steps of 25 modulo 65536 visit
  // every offset, so the entry offset reaches one at or above it.
  for (RealModeAddress entry = table; entry.offset < end_offset;
       entry = entry.plus(ROUTE_ENTRY_SIZE))
    print_route_entry(memory, entry);
  return true;
}

}  // namespace viewer
