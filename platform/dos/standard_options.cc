//===-- standard_options.cc - no --help or --version on DOS ---------------===//
#include "platform/standard_options.h"

namespace platform {

// DOS has no "--" options: such an argument stays a name for the program.
bool answer_standard_option(int, char* const*, const ProgramHelp&) { return false; }

}  // namespace platform
