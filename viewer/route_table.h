//===-- route_table.h - the driver's route table and its listing ----------===//
#ifndef VIEWER_ROUTE_TABLE_H
#define VIEWER_ROUTE_TABLE_H

#include "viewer/driver_lookup.h"

namespace viewer {

/// Block layout, from the first byte of "RTE_TABL".
constexpr uint16_t ROUTE_COUNT_OFFSET = 9;   // signed 8-bit slot count
constexpr uint16_t ROUTE_TABLE_OFFSET = 10;  // first RouteEntry
constexpr uint16_t ROUTE_ENTRY_SIZE = 25;

/// Prints where the route table block stands, its slot count, its end offset
/// and its entries. Prints "RTE not found" and gives false when the block is
/// not within the search window.
bool list_route_table(const RealModeMemory& memory, RealModeAddress handler);

}  // namespace viewer

#endif
