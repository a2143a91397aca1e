//===-- memory.cc - spare memory on Linux: a fixed block ------------------===//
#include "platform/memory.h"

namespace platform {
namespace {

// About what a DOS program of ours finds above its stack in a full segment.
constexpr size_t SPARE_MEMORY_SIZE = 0x8000;

uint8_t spare[SPARE_MEMORY_SIZE];

}  // namespace

SpareMemory spare_memory() { return SpareMemory{spare, sizeof spare}; }

}  // namespace platform
