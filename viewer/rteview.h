//===-- rteview.h - one run of the route table viewer ---------------------===//
#ifndef VIEWER_RTEVIEW_H
#define VIEWER_RTEVIEW_H

namespace viewer {

/// Runs the viewer on the command line (program name first) and gives the
/// exit status: 0 after a complete report, 1 after any failure.
int run_rteview(int argc, char* const* argv);

}  // namespace viewer

#endif
