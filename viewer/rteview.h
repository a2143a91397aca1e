//===-- rteview.h - one run of the route table viewer ---------------------===//
#ifndef VIEWER_RTEVIEW_H
#define VIEWER_RTEVIEW_H

#include <stdint.h>

#include "platform/real_mode_memory.h"

namespace viewer {

/// Runs the viewer on the command line (program name first) and gives the
/// exit status: 0 after a complete report, 1 after any failure.
int run_rteview(int argc, char* const* argv);

/// The run once memory is readable: the driver at `interrupt` (below 256),
/// its signature, then both reports. Gives the exit status.
int report_driver(const platform::RealModeMemory& memory, uint16_t interrupt);

}  // namespace viewer

#endif
