//===-- console.h - standard output, standard error and the exit status ---===//
//
// The core prints with "\n" line ends; the platform decides what a line end
// is on its console (CR LF on DOS). Formats follow format.h.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_CONSOLE_H
#define PLATFORM_CONSOLE_H

#include <stddef.h>

namespace platform {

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
