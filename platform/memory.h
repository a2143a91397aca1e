//===-- memory.h - memory beyond the program's own storage ----------------===//
#ifndef PLATFORM_MEMORY_H
#define PLATFORM_MEMORY_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

/// Memory that no code, data or stack of the program occupies, for work
/// whose size only the input decides. Its contents are undefined.
struct SpareMemory {
  uint8_t* bytes;
  size_t size;  // 0 when there is none
};

/// The spare memory: on DOS, the rest of the program's segment as far as the
/// block DOS gave the program reaches; the same block on every call.
[[nodiscard]] SpareMemory spare_memory();

}  // namespace platform

#endif
