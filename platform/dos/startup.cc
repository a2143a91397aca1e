//===-- startup.cc - from crt0 to main(argc, argv) ------------------------===//
#include <stdint.h>

#include "platform/dos/command_tail.h"

// Set by the linker script: the command tail in the PSP.
extern "C" const uint8_t __psp_cmdtail[];

int main(int argc, char** argv);

namespace {

platform::dos::CommandArguments arguments;

// DOS keeps the program's own name behind the environment, where a far
// pointer would be needed; nothing of ours prints argv[0].
char program_name[] = "";

}  // namespace

/// Called by crt0 on the program's own stack with the bss cleared; gives
/// the exit status. No static object needs a constructor run (the link
/// refuses one), so main comes straight after the command tail.
extern "C" int __crt_start() {
  platform::dos::split_command_tail(__psp_cmdtail, program_name, arguments);
  return main(arguments.argc, arguments.argv);
}
