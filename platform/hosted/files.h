//===-- files.h - the Linux file layer under platform/files.h -------------===//
//
// Each request of platform/files.h, carried out on Linux with the same
// contract. The programs users run reach it straight (platform_files.cc);
// test programs reach it through a fake platform that records every request
// and may fail it. Nothing here knows about either.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_FILES_H
#define PLATFORM_HOSTED_FILES_H

#include <stddef.h>
#include <stdint.h>

#include "platform/files.h"

namespace platform::hosted {

[[nodiscard]] FileHandle open_for_reading(const char* name);
[[nodiscard]] FileHandle create_output(const char* name);
[[nodiscard]] bool commit_output(FileHandle output);
void discard_output(FileHandle output);
[[nodiscard]] const char* replace_failure_reason();
void clean_up_on_interruption();
[[nodiscard]] size_t read_file(FileHandle file, void* buffer, size_t count);
[[nodiscard]] size_t write_file(FileHandle file, const void* buffer, size_t count);
[[nodiscard]] bool seek_file(FileHandle file, uint32_t offset);
[[nodiscard]] bool close_file(FileHandle file);
[[nodiscard]] bool is_regular_file(FileHandle file);
[[nodiscard]] bool is_same_file(FileHandle file, const char* name, const char* other_name);
void report_file_failure(const char* format, const char* argument);

/// Prints `format` with `argument` on standard error as report_file_failure
/// does, `reason` (the system's words; nullptr for none) before its line end.
/// The Linux and Windows file layers share it.
void report_with_reason(const char* format, const char* argument, const char* reason);

/// Forgets why the last request failed: the next message names no reason
/// unless a request fails again.
void forget_failure_reason();

}  // namespace platform::hosted

#endif
