//===-- console.h - standard output, standard error and the exit status ---===//
//
// The core prints with "\n" line ends; the platform decides what a line end
// is on its console (CR LF on DOS). Formats follow format.h.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <stddef.h>

namespace platform {

/// Readies the process before the program does anything else; `name` is
/// the program's name in the platform's own messages. On Linux, a closed
/// descriptor among 0, 1 and 2 is opened on /dev/null, so that no file the
/// program opens takes a standard stream's number (the program ends with
/// status 1 when that cannot be done), and a write to a closed pipe fails
/// rather than killing the program. On DOS it does nothing. Each platform's
/// system.cc holds it.
void start_program(const char* name);

/// Whether a failed write to standard output ends the program: set where
/// standard output carries what the run is for (a report), not where it
/// carries a mere banner. When set, the program ends with status 1 at the
/// first write that the system takes short; on Linux it first says on
/// standard error "NAME: can't write standard output: REASON\n" (NAME as
/// given to start_program), unless the reason is a broken pipe, whose
/// reader has gone. On DOS it says nothing. A failed write to standard
/// error never ends a run: the message is lost, not the run. Each
/// platform's system.cc holds it, beside the writes it governs.
void check_standard_output(bool checked);

/// Prints to standard output.
void out(const char* format, ...);

/// Prints to standard error, which is never buffered.
void err(const char* format, ...);

/// From now on, standard output gathers in `storage` and is written out only
/// when `size` bytes have gathered or the program ends.
void buffer_standard_output(char* storage, size_t size);

/// Writes out what standard output holds and ends the program (the system
/// closes open files) with `status`; the platform keeps its low 8 bits.
[[noreturn]] void exit_program(int status);

}  // namespace platform

#endif
