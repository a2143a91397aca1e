//===-- files.h - binary files by DOS name --------------------------------===//
//
// Names follow the platform's rules (platform/names.h). On DOS '\'
// separates directories and case does not matter. On Linux '/' separates
// them, and a name is used as given when it exists; when it does not, a
// name that differs only in ASCII case is found in its place, component by
// component (the least in byte order of several), except for the last
// component of an output, which is always taken as given.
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
[[nodiscard]] FileHandle open_for_reading(const char* name);

/// Starts an output file for binary writing under `name`; NO_FILE when
/// none can be written there. What `name` holds stays as it is until
/// commit_output puts the new file in its place, so a failed or interrupted
/// run loses nothing: the bytes go to a new file beside it. A device is
/// written directly. Where no new file can be made beside it (no room in
/// the directory, a system without the calls, on Linux a name that the new
/// file would not be allowed to take), an existing file is written in
/// place, opened without truncation: on Linux and Windows the bytes gather in memory
/// (at most IN_PLACE_OUTPUT_MAX, written in order) and go over the old ones
/// at the commit; on DOS the first write goes over them. One output is
/// started at a time; `name` must stay valid until it is committed or
/// discarded.
[[nodiscard]] FileHandle create_output(const char* name);

/// Closes the output and puts it in place of the file its name led to.
/// False when its last bytes could not be written or it could not be put
/// in place; the output is then discarded and the old file is left as it
/// was, unless it was being written over in place: then no part of it is
/// left (on Linux it is cut to 0 bytes and removed where its directory
/// allows).
[[nodiscard]] bool commit_output(FileHandle output);

/// After a commit_output that failed: the system's reason when the output
/// was written whole but could not take its name (on Linux, a refused
/// rename); nullptr otherwise, and always on DOS, whose messages make no
/// such difference.
[[nodiscard]] const char* replace_failure_reason();

/// Closes the output and removes the file this run made for it; the old
/// file under its name stays as it was, unless a write went over it in
/// place (DOS): then it is removed. A device is never removed.
void discard_output(FileHandle output);

/// From now on an interruption (Ctrl-C, Ctrl-Break; on Linux every signal
/// whose default ends the process, the faults SIGSEGV, SIGBUS, SIGILL,
/// SIGFPE and SIGTRAP excepted, and SIGPIPE, which the program ignores
/// from its start) discards the output in progress before it ends the run,
/// and a critical disk error fails the request that met it rather than
/// ending the run behind its back. A signal ignored at the start stays
/// ignored.
void clean_up_on_interruption();

/// Reads up to `count` bytes in one request (carried out in as many pieces as
/// the system needs); returns how many arrived, fewer only at the end of the
/// file or on an error.
[[nodiscard]] size_t read_file(FileHandle file, void* buffer, size_t count);

/// Writes `count` bytes in one request; returns how many were accepted.
[[nodiscard]] size_t write_file(FileHandle file, const void* buffer, size_t count);

/// Moves to `offset` from the start of the file. Moving past the end is no
/// failure; the next read falls short.
[[nodiscard]] bool seek_file(FileHandle file, uint32_t offset);

/// Closes the file; false when its last bytes could not be written. The
/// handle is gone either way.
[[nodiscard]] bool close_file(FileHandle file);

/// True when the open file is an ordinary disk file (not a device).
[[nodiscard]] bool is_regular_file(FileHandle file);

/// True when `other_name` names the same file as the one open as `file`
/// under `name`, whatever the spelling, case or link that leads to it.
/// False when `other_name` names no existing file.
[[nodiscard]] bool is_same_file(FileHandle file, const char* name, const char* other_name);

/// Prints on standard error the message about the file request that has
/// just failed: `format`, ending in "\n", with `argument` for its one %s.
/// Where the system told why the request failed, the reason stands before
/// the line end after ": ", as the system's own tools put it ("tarvo: can't
/// open output file out.com: Is a directory"). A request that did not fail,
/// or a read that met the end of the file, adds nothing; DOS adds nothing.
void report_file_failure(const char* format, const char* argument);

}  // namespace platform

#endif
