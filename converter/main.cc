//===-- main.cc - tarvo: an EXE without relocations as a COM or BIN file --===//
#include "converter/tarvo.h"
#include "platform/console.h"
#include "platform/standard_options.h"

namespace {

// The answer to --help on Linux; the manual page says the rest.
constexpr platform::ProgramHelp HELP{
    "tarvo",
    "usage: tarvo [/I] [/S:hhhh] infile [outfile]\n"
    "Turns a DOS EXE file that needs no relocation into a COM or BIN file,\n"
    "or with /I prints its header.\n"
    "\n"
    "  infile     the EXE file; .exe is added when the name has no dot\n"
    "  outfile    the file to write; by default infile with .com for .exe\n"
    "             (.com is added when the name has no dot; give out.bin for\n"
    "             a BIN file)\n"
    "  /I         print the EXE header, marking with * each field that\n"
    "             prevents conversion; nothing is written (/i, /info too)\n"
    "  /S:hhhh    the segment (hexadecimal) the image will be loaded at: a\n"
    "             BIN image's relocation items are fixed up for it\n"
    "  --help     print this text\n"
    "  --version  print the version\n"
    "\n"
    "Names are DOS names: \\ separates directories, case does not matter,\n"
    "and / starts an option. Exit status 0 on success, 1 on failure.\n"
    "Examples: tarvo hello                writes hello.com\n"
    "          tarvo /S:2000 ldr ldr.bin  a BIN image to load at 2000:0000\n"
    "See tarvo(1).\n"};

}  // namespace

int main(int argc, char** argv) {
  platform::start_program(HELP.name);
  if (platform::answer_standard_option(argc, argv, HELP)) platform::exit_program(0);
  platform::exit_program(converter::run_tarvo(argc, argv));
}
