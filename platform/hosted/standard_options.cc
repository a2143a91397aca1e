//===-- standard_options.cc - --help and --version on Linux ---------------===//
#include "platform/standard_options.h"

#include <cstring>

#include "platform/console.h"

namespace platform {

bool answer_standard_option(int argc, char* const* argv, const ProgramHelp& help) {
  if (!help.anywhere && argc != 2) return false;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--") == 0) return false;
    if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      out("%s", help.usage);
      return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
      out("%s %s\n", help.name, DOSTOOLS_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace platform
