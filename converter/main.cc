//===-- main.cc - tarvo: an EXE without relocations as a COM or BIN file --===//
#include "converter/tarvo.h"
#include "platform/console.h"
#include "platform/standard_options.h"

namespace {

// The answer to --help on Linux and Windows; the manual page says the rest.
constexpr platform::ProgramHelp HELP{
    "tarvo",
    "usage: tarvo [-I] [-S hhhh] infile [outfile]\n"
    "Turns a DOS EXE file that needs no relocation into a COM or BIN file,\n"
    "or with -I prints its header.\n"
    "\n"
    "  infile        the EXE file; .exe is added when its name has no\n"
    "                extension\n"
    "  outfile       the file to write; by default infile with .com for .exe\n"
    "                (.com is added when the name has no extension; give\n"
    "                out.bin for a BIN file)\n"
    "  -I, --info    print the EXE header, marking with * each field that\n"
    "                prevents conversion; nothing is written\n"
    "  -S hhhh, --segment=hhhh\n"
    "                the segment (1 to 4 hexadecimal digits) the image will\n"
    "                be loaded at: a BIN image's relocation items are fixed\n"
    "                up for it\n"
    "  -h, --help    print this text\n"
    "  --version     print the version\n"
    "  --            ends the options: a later argument is a name\n"
    "\n"
    "Names are paths, used as given; when one does not exist, a file whose\n"
    "name differs only in case is found in its place (HELLO.EXE for\n"
    "hello.exe). The extension is what follows the last dot of the last\n"
    "component. The DOS options /I, /info and /S:hhhh still work.\n"
    "Exit status 0 on success, 1 on failure.\n"
    "Examples: tarvo build/hello.exe      writes build/hello.com\n"
    "          tarvo -S 2000 ldr ldr.bin  a BIN image to load at 2000:0000\n"
    "          tarvo $< $@                a make rule\n"
    "See tarvo(1).\n",
    "usage: tarvo [/I] [/S:hhhh] infile [outfile]\n"
    "Turns a DOS EXE file that needs no relocation into a COM or BIN file,\n"
    "or with /I prints its header.\n"
    "\n"
    "  infile        the EXE file; .exe is added when its name has no\n"
    "                extension\n"
    "  outfile       the file to write; by default infile with .com for .exe\n"
    "                (.com is added when the name has no extension; give\n"
    "                out.bin for a BIN file)\n"
    "  /I, /info     print the EXE header, marking with * each field that\n"
    "                prevents conversion; nothing is written\n"
    "  /S:hhhh       the segment (1 to 4 hexadecimal digits) the image will\n"
    "                be loaded at: a BIN image's relocation items are fixed\n"
    "                up for it\n"
    "  /?, --help    print this text\n"
    "  --version     print the version\n"
    "\n"
    "A slash starts an option anywhere in an argument, so folders are\n"
    "separated with \\. Names are used as given; the extension is what\n"
    "follows the last dot of the last component.\n"
    "Exit status 0 on success, 1 on failure.\n"
    "Examples: tarvo build\\hello.exe      writes build\\hello.com\n"
    "          tarvo /S:2000 ldr ldr.bin  a BIN image to load at 2000:0000\n"
    "See tarvo(1).\n",
    true};

}  // namespace

// start_program runs before anything else, so that on Linux the standard streams 0, 1 and 2 are
// open before any file is, and the platform's own messages carry HELP.name.
int main(int argc, char** argv) {
  platform::start_program(HELP.name);
  // When answer_standard_option reports that it has answered an option of its own (the help text
  // lists --help and --version, and on DOS /?), the run ends here with status 0, and run_tarvo
  // never sees the arguments.
  if (platform::answer_standard_option(argc, argv, HELP)) platform::exit_program(0);
  // The status goes out through exit_program rather than a return from main, because exit_program
  // first writes out what standard output has gathered in its buffer. run_tarvo gives 0 only after
  // a complete run, and every failure has already ended the process with status 1.
  platform::exit_program(converter::run_tarvo(argc, argv));
}
