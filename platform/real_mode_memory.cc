//===-- real_mode_memory.cc - multi-byte reads built on read_byte ---------===//
#include "platform/real_mode_memory.h"

namespace platform {

// Byte by byte on purpose: a word at offset FFFFh must wrap to offset 0 of
// the same segment, as on an 8086, not fault or run into the next segment.
uint16_t RealModeMemory::read_word(RealModeAddress address) const {
  return static_cast<uint16_t>(read_byte(address) | read_byte(address.plus(1)) << 8);
}

uint32_t RealModeMemory::read_dword(RealModeAddress address) const {
  return read_word(address) | static_cast<uint32_t>(read_word(address.plus(2))) << 16;
}

bool RealModeMemory::has_signature_at(RealModeAddress address, const char* signature) const {
  return scan_for_signature(address, 1, signature) == 0;
}

}  // namespace platform
