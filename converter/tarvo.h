//===-- tarvo.h - one run of the EXE-to-image converter -------------------===//
#ifndef CONVERTER_TARVO_H
#define CONVERTER_TARVO_H

namespace converter {

/// Runs the converter on the command line (program name first) and gives
/// the exit status 0 after a complete run; every failure ends the run with
/// status 1 through platform::exit_program.
int run_tarvo(int argc, char* const* argv);

}  // namespace converter

#endif
