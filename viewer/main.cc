//===-- main.cc - rteview: the driver's route table and IPX counters ------===//
#include "platform/console.h"
#include "platform/standard_options.h"
#include "viewer/rteview.h"

namespace {

// The answer to --help on Linux and Windows; the manual page says the rest.
constexpr platform::ProgramHelp HELP{
    "rteview",
    "usage: rteview INT IMAGE\n"
    "Prints the IPX route table and IPX counters that the packet driver on\n"
    "interrupt INT keeps in its memory, read from a memory image.\n"
    "\n"
    "  INT        the driver's interrupt: decimal (96) or hexadecimal\n"
    "             after 0x (0x60), at most 255\n"
    "  IMAGE      a raw image of real-mode memory from physical address 0\n"
    "             (QEMU monitor: pmemsave 0 0x110000 \"/tmp/mem.img\"), or an\n"
    "             ELF core file (QEMU monitor: dump-guest-memory \"/tmp/mem.elf\")\n"
    "  -h, --help print this text (as the one argument)\n"
    "  --version  print the version (as the one argument)\n"
    "\n"
    "IMAGE is a path. INT is read as on DOS: 0x and hexadecimal digits, or a\n"
    "decimal number; reading stops at the first character that fits neither.\n"
    "Exit status 0 after a complete report, 1 otherwise.\n"
    "Example: rteview 0x60 /tmp/mem.img. See rteview(1).\n",
    "usage: rteview INT IMAGE\n"
    "Prints the IPX route table and IPX counters that the packet driver on\n"
    "interrupt INT keeps in its memory, read from a memory image.\n"
    "\n"
    "  INT        the driver's interrupt: decimal (96) or hexadecimal\n"
    "             after 0x (0x60), at most 255\n"
    "  IMAGE      a raw image of real-mode memory from physical address 0,\n"
    "             or an ELF core file (see rteview(1) for how to take one)\n"
    "  /?, --help print this text (as the one argument)\n"
    "  --version  print the version (as the one argument)\n"
    "\n"
    "INT is read as on DOS: 0x and hexadecimal digits, or a decimal number;\n"
    "reading stops at the first character that fits neither.\n"
    "Exit status 0 after a complete report, 1 otherwise.\n"
    "Example: rteview 0x60 mem.img. See rteview(1).\n",
    false};

}  // namespace

// Runs the route-table viewer from the command line. A help or version request as the one argument
// is answered by itself. Any other command line goes to run_rteview, whose status becomes the exit
// status.
int main(int argc, char** argv) {
  // Called before any option is looked at or any output is written, under the same name the help
  // text carries.
  platform::start_program(HELP.name);
  // When the standard option is answered, the run ends with status 0 without reading INT or IMAGE.
  if (platform::answer_standard_option(argc, argv, HELP)) platform::exit_program(0);
  // Status 1 comes from a missing or out-of-range interrupt number, an image that cannot be
  // opened, no driver signature, a missing route table or counters, or a report that cannot be
  // written out whole. Otherwise the status is 0.
  platform::exit_program(viewer::run_rteview(argc, argv));
}
