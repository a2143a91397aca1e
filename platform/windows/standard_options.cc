//===-- standard_options.cc - /?, --help and --version on Windows ---------===//
#include "platform/standard_options.h"

#include <string.h>

#include "platform/console.h"

namespace platform {

bool answer_standard_option(int argc, char* const* argv, const ProgramHelp& help) {
  // Only a lone argument answers: "prog /?" prints the usage, while "prog /? x" or a bare "prog"
  // gives false and prints nothing.
  if (argc != 2) return false;
  if (::strcmp(argv[1], "/?") == 0 || ::strcmp(argv[1], "--help") == 0) {
    out("%s", help.slash_usage);
    return true;
  }
  if (::strcmp(argv[1], "--version") == 0) {
    // The name and the version, separated by a space, on one line.
    out("%s %s\n", help.name, DOSTOOLS_VERSION);
    return true;
  }
  return false;
}

}  // namespace platform
