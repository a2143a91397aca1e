//===-- system.h - the primitives each platform supplies to console.cc ----===//
#ifndef PLATFORM_SYSTEM_H
#define PLATFORM_SYSTEM_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

/// A standard stream. A byte wide, for size.
enum class Stream : uint8_t { output, error };

/// Writes bytes to a standard stream at once; a "\n" becomes the platform's
/// line end. A count of 0 writes nothing. A write that the system takes
/// short (on DOS a full disk, on Linux any error) ends the program when it
/// is on a checked standard output, as check_standard_output (console.h)
/// says; every other failure goes unreported.
void write_stream(Stream stream, const char* bytes, size_t count);

/// Ends the process with `status`; everything is written out by then.
[[noreturn]] void end_process(int status);

}  // namespace platform

#endif
