//===-- real_mode_memory.cc - the machine's own real-mode memory ----------===//
#include "platform/real_mode_memory.h"

#include "platform/text.h"

namespace platform {

uint8_t RealModeMemory::read_byte(RealModeAddress address) const {
  // Through FS, which GCC never uses, so DS, ES and SS stay as the code
  // expects. The offset is zero-extended from 16 bits: a 32-bit offset of
  // 10000h or more would not wrap as on an 8086, and faults on a real 386.
  uint8_t value;
  asm volatile(
      "movw %w1, %%fs\n\t"
      "movb %%fs:(%%bx), %0"
      : "=q"(value)
      : "r"(address.segment), "b"(address.offset));
  return value;
}

uint16_t RealModeMemory::scan_for_signature(RealModeAddress from, uint16_t count,
                                            const char* signature) const {
  // What follows the first character, NUL included.
  auto rest = static_cast<uint16_t>(platform::text_length(signature));
  // ES:DI walks the memory with 16-bit addressing, so DI wraps within the
  // segment as the offsets do; CX counts the offsets left. REPNE SCASB finds
  // the next one that holds the first character, REPE CMPSB compares the
  // rest from there. Without a match DI ends `count` bytes on. ES is GCC's
  // and comes back unchanged.
  uint16_t offset = from.offset;
  asm volatile(
      "pushw %%es\n\t"
      "movw %%ax, %%es\n\t"
      "movb (%%bx), %%al\n\t"
      "jcxz 2f\n"
      "1:\n\t"
      "repne scasb %%es:(%%di), %%al\n\t"
      "jne 2f\n\t"  // also when CX was 0: ZF is then CMPSB's
      "pushw %%cx\n\t"
      "pushw %%di\n\t"
      "leaw 1(%%bx), %%si\n\t"
      "movw %%dx, %%cx\n\t"
      "repe cmpsb %%es:(%%di), %%ds:(%%si)\n\t"
      "popw %%di\n\t"
      "popw %%cx\n\t"
      "jne 1b\n\t"
      "decw %%di\n"  // back to the match
      "2:\n\t"
      "popw %%es"
      : "+D"(offset), "+c"(count)
      : "a"(from.segment), "b"(signature), "d"(rest)
      : "esi", "cc", "memory");
  return static_cast<uint16_t>(offset - from.offset);
}

// The memory is the running machine's own: nothing to open, and the
// arguments the host build reads its memory image from are ignored.
bool open_real_mode_memory(int, char* const*, RealModeMemory*) { return true; }

}  // namespace platform
