//===-- real_mode_memory.cc - multi-byte reads built on read_byte ---------===//
#include "platform/real_mode_memory.h"

namespace platform {

// Byte by byte on purpose: a word at offset FFFFh must wrap to offset 0 of
// the same segment, as on an 8086, not fault or run into the next segment.
uint16_t RealModeMemory::read_word(RealModeAddress address) const {
  return static_cast<uint16_t>(read_byte(address) |
                               read_byte(address.plus(1)) << 8);
}

uint32_t RealModeMemory::read_dword(RealModeAddress address) const {
  return read_word(address) |
         static_cast<uint32_t>(read_word(address.plus(2))) << 16;
}

bool RealModeMemory::has_signature_at(RealModeAddress address,
                                      const char* signature) const {
  uint16_t i = 0;
  for (; signature[i] != '\0'; ++i) {
    if (read_byte(address.plus(i)) != static_cast<uint8_t>(signature[i]))
      return false;
  }
  return read_byte(address.plus(i)) == 0;
}

}  // namespace platform
