//===-- files.h - binary files by DOS name --------------------------------===//
//
// Names are DOS names: '\' separates directories and case does not matter.
// Every request is carried out whole or reported short; nothing is retried.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_FILES_H
#define PLATFORM_FILES_H

#include <stddef.h>
#include <stdint.h>

namespace platform {

/// An open file; NO_FILE when none.
using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

/// Opens an existing file for binary reading; NO_FILE on failure, also when
/// the name is a directory.
FileHandle open_for_reading(const char* name);

/// Creates a file for binary writing, truncating an existing one; NO_FILE on
/// failure.
FileHandle create_for_writing(const char* name);

/// Reads up to `count` bytes in one request (carried out in as many pieces as
/// the system needs); returns how many arrived, fewer only at the end of the
/// file or on an error.
size_t read_file(FileHandle file, void* buffer, size_t count);

/// Writes `count` bytes in one request; returns how many were accepted.
size_t write_file(FileHandle file, const void* buffer, size_t count);

/// Moves to `offset` from the start of the file. Moving past the end is no
/// failure; the next read falls short.
bool seek_file(FileHandle file, uint32_t offset);

/// Closes the file; false when its last bytes could not be written. The
/// handle is gone either way.
bool close_file(FileHandle file);

/// Deletes the file of that name.
bool delete_file(const char* name);

/// True when the open file is an ordinary disk file (not a device).
bool is_regular_file(FileHandle file);

/// True when `other_name` names the same file as the one open as `file`
/// under `name`, whatever the spelling, case or link that leads to it.
/// False when `other_name` names no existing file.
bool is_same_file(FileHandle file, const char* name, const char* other_name);

}  // namespace platform

#endif
