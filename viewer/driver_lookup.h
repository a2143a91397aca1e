//===-- driver_lookup.h - finding the packet driver and its blocks --------===//
#ifndef VIEWER_DRIVER_LOOKUP_H
#define VIEWER_DRIVER_LOOKUP_H

#include <stdint.h>

#include "platform/limits.h"
#include "platform/real_mode_memory.h"

namespace viewer {

using platform::RealModeAddress;
using platform::RealModeMemory;

/// The vector table holds this many entries.
constexpr uint16_t INTERRUPT_COUNT = 256;

/// The handler's address from the vector table at 0000:0000.
RealModeAddress read_vector(const RealModeMemory& memory, uint16_t interrupt);

/// True when "PKT DRVR" and a NUL stand at the handler's offset + 3.
bool has_packet_driver_signature(const RealModeMemory& memory, RealModeAddress handler);

/// A block's signature, where the scan found it.
struct SignatureSearch {
  bool found;
  RealModeAddress address;
};

/// The first of the SEARCH_WINDOW offsets from the handler's offset (wrapping
/// in its segment) where `signature` and a NUL stand.
SignatureSearch find_signature(const RealModeMemory& memory, RealModeAddress handler,
                               const char* signature);

}  // namespace viewer

#endif
