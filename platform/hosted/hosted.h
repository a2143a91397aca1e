//===-- hosted.h - what only the hosted platform offers -------------------===//
//
// The memory image that stands in for real-mode memory on Linux, and hooks
// with which tests run a program's core inside the test process.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_HOSTED_H
#define PLATFORM_HOSTED_HOSTED_H

#include <stddef.h>
#include <stdint.h>

#include "platform/system.h"

namespace platform::hosted {

/// Bytes of a memory image that are read: 1 MiB plus the 64 KiB that
/// FFFF:FFFF reaches. Bytes beyond an image's end read as 0xFF.
constexpr size_t MEMORY_IMAGE_LIMIT = 0x110000;

/// Loads the first MEMORY_IMAGE_LIMIT bytes of the file `name` (fewer if it
/// is shorter) as real-mode memory; false when it cannot be opened or read.
bool load_memory_image(const char* name);

/// Uses `bytes` (not copied; at most MEMORY_IMAGE_LIMIT of them are read) as
/// real-mode memory.
void use_memory_image(const uint8_t* bytes, size_t size);

/// Sends the standard streams to `capture` instead of file descriptors 1 and
/// 2; nullptr restores them.
using ConsoleCapture = void (*)(Stream stream, const char* bytes, size_t count);
void capture_console(ConsoleCapture capture);

/// Called by end_process instead of exiting, when set. A test hook leaves by
/// longjmp; if it returns, the process exits after all.
using ExitHook = void (*)(int status);
void set_exit_hook(ExitHook hook);

}  // namespace platform::hosted

#endif
