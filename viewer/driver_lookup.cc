//===-- driver_lookup.cc - finding the packet driver and its blocks -------===//
#include "viewer/driver_lookup.h"

namespace viewer {
namespace {

// Where every packet driver keeps its signature: after the
// 3-byte jump at the handler's entry.
constexpr uint16_t PACKET_DRIVER_SIGNATURE_OFFSET = 3;

}  // namespace

RealModeAddress read_vector(const RealModeMemory& memory, uint16_t interrupt) {
  RealModeAddress entry{0, static_cast<uint16_t>(interrupt * 4)};
  return {memory.read_word(entry.plus(2)), memory.read_word(entry)};
}

bool has_packet_driver_signature(const RealModeMemory& memory, RealModeAddress handler) {
  return memory.has_signature_at(handler.plus(PACKET_DRIVER_SIGNATURE_OFFSET), "PKT DRVR");
}

SignatureSearch find_signature(const RealModeMemory& memory, RealModeAddress handler,
                               const char* signature) {
  uint16_t distance = memory.scan_for_signature(handler, SEARCH_WINDOW, signature);
  return {distance < SEARCH_WINDOW, handler.plus(distance)};
}

}  // namespace viewer
