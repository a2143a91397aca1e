//===-- real_mode_memory.cc - the machine's own real-mode memory ----------===//
#include "platform/real_mode_memory.h"

namespace platform {

uint8_t RealModeMemory::read_byte(RealModeAddress address) const {
  // Through FS, which GCC never uses, so DS, ES and SS stay as the code
  // expects. The offset is zero-extended from 16 bits: a 32-bit offset of
  // 10000h or more would not wrap as on an 8086, and faults on a real 386.
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\t"
               "movb %%fs:(%%bx), %0"
               : "=q"(value)
               : "r"(address.segment), "b"(address.offset));
  return value;
}

// The memory is the running machine's own: nothing to open, and the
// arguments the host build reads its memory image from are ignored.
bool open_real_mode_memory(int, char* const*) { return true; }

}  // namespace platform
