//===-- memory_image.h - a memory image's bytes, from the host's files ----===//
#ifndef PLATFORM_HOSTED_MEMORY_IMAGE_H
#define PLATFORM_HOSTED_MEMORY_IMAGE_H

#include "platform/real_mode_memory.h"

namespace platform {

/// Loads the first MEMORY_IMAGE_LIMIT bytes of the file `name` (fewer if it
/// is shorter) and sets `*memory` to them; false when it cannot be opened or
/// read. The name is the host's: the image is no file of the DOS program.
/// The bytes last as long as the process.
[[nodiscard]] bool load_memory_image(const char* name, RealModeMemory* memory);

}  // namespace platform

#endif
