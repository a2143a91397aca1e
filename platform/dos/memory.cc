//===-- memory.cc - the rest of the program's segment on DOS --------------===//
#include "platform/memory.h"

// Set by the linker script: the end of the program's image, bss and stack.
extern "C" uint8_t __image_end[];

namespace platform {

SpareMemory spare_memory() {
  // A COM program runs in one segment, from its PSP on; PSP:0002h holds the
  // first paragraph past the memory block DOS gave it. crt0 has made sure
  // that the block reaches at least __image_end.
  uint16_t segment;
  uint16_t block_end;
  asm("movw %%cs, %0" : "=r"(segment));
  asm volatile("movw 2, %0" : "=r"(block_end));
  uint32_t block_bytes = uint32_t{static_cast<uint16_t>(block_end - segment)} * 16;
  uint32_t top = block_bytes < 0x10000 ? block_bytes : 0x10000;
  uint32_t start = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(__image_end));
  return SpareMemory{__image_end, top > start ? top - start : 0};
}

}  // namespace platform
