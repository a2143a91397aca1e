//===-- ipx_stats.h - the driver's IPX counters and their report ----------===//
#ifndef VIEWER_IPX_STATS_H
#define VIEWER_IPX_STATS_H

#include "viewer/driver_lookup.h"

namespace viewer {

/// Prints the six counters and the loops per lookup; prints "STATS not
/// found" and gives false when the block is not within the search window.
bool show_ipx_stats(const RealModeMemory& memory, RealModeAddress handler);

}  // namespace viewer

#endif
