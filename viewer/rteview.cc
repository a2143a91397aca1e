//===-- rteview.cc - one run of the route table viewer --------------------===//
#include "viewer/rteview.h"

#include "platform/console.h"
#include "platform/limits.h"
#include "viewer/driver_lookup.h"
#include "viewer/interrupt_number.h"
#include "viewer/ipx_stats.h"
#include "viewer/route_table.h"

namespace viewer {
namespace {

// The report goes out in pieces of a field each; see REPORT_BUFFER_SIZE.
char report_buffer[REPORT_BUFFER_SIZE];

}  // namespace

int run_rteview(int argc, char* const* argv) {
  platform::buffer_standard_output(report_buffer, sizeof report_buffer);
  // The report is what the run is for: one that cannot be written out
  // whole ends the run with status 1.
  platform::check_standard_output(true);
  if (argc < 2) {
    platform::out("Give int no\n");
    return 1;
  }
  uint16_t interrupt = parse_interrupt_number(argv[1]);
  if (interrupt >= INTERRUPT_COUNT) {
    platform::out("Bad int no %#x\n", unsigned{interrupt});
    return 1;
  }
  RealModeMemory memory;
  if (!platform::open_real_mode_memory(argc - 2, argv + 2, &memory)) return 1;
  return report_driver(memory, interrupt);
}

int report_driver(const RealModeMemory& memory, uint16_t interrupt) {
  RealModeAddress handler = read_vector(memory, interrupt);
  if (!has_packet_driver_signature(memory, handler)) {
    platform::out("No signature at %#x\n", unsigned{interrupt});
    return 1;
  }
  // A missing route table still leaves the counters worth showing.
  bool table_found = list_route_table(memory, handler);
  bool stats_found = show_ipx_stats(memory, handler);
  return table_found && stats_found ? 0 : 1;
}

}  // namespace viewer
