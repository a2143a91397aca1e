//===-- interruption.h - Ctrl-C and critical errors on DOS -----------------===//
//
// The handlers (interruption.cc) and the output in progress (files.cc)
// meet here. DOS calls the Ctrl-C handler (int 23h) on the program's own
// stack with its registers as they were at the int 21h call it was in, and
// repeats that call if the handler returns. While the output's name changes
// hands the handler only notes the interruption; otherwise the run ends at
// once, through end_interrupted_run. A critical error (int 24h) is answered
// with Fail: the request returns an error, which the run reports as any
// other.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_DOS_INTERRUPTION_H
#define PLATFORM_DOS_INTERRUPTION_H

#include <stdint.h>

// C names, which the handlers' asm uses.
namespace platform {
extern "C" {

/// Nonzero while the output's name changes hands: Ctrl-C then only sets
/// interruption_pending, and the run ends once the name is settled.
extern volatile uint8_t interruption_deferred;
extern volatile uint8_t interruption_pending;

/// Removes the output in progress, if any, and ends the run with status 1.
/// The Ctrl-C handler jumps to it; files.cc, which knows the output,
/// defines it.
[[noreturn]] void end_interrupted_run();
}
}  // namespace platform

#endif
