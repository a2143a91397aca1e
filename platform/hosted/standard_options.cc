//===-- standard_options.cc - --help and --version on Linux ---------------===//
#include "platform/standard_options.h"

#include <string.h>

#include "platform/console.h"

namespace platform {

bool answer_standard_option(int argc, char* const* argv, const ProgramHelp& help) {
  if (!help.anywhere && argc != 2) return false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (::strcmp(argument, "--") == 0) return false;
    bool asks_help = ::strcmp(argument, "--help") == 0 || ::strcmp(argument, "-h") == 0;
    if (!asks_help && ::strcmp(argument, "--version") != 0) continue;
    // The answer is all the run is for: one that cannot be written out
    // whole ends it with status 1, as a report does.
    check_standard_output(true);
    if (asks_help)
      out("%s", help.usage);
    else
      out("%s %s\n", help.name, DOSTOOLS_VERSION);
    return true;
  }
  return false;
}

}  // namespace platform
