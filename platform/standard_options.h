//===-- standard_options.h - --help and --version where the system has them ===//
#ifndef PLATFORM_STANDARD_OPTIONS_H
#define PLATFORM_STANDARD_OPTIONS_H

namespace platform {

/// What a program says for itself: its name and its usage text (lines
/// ending in "\n"), and where it looks for the options.
struct ProgramHelp {
  const char* name;
  const char* usage;        // options written the Linux way (-I, --info)
  const char* slash_usage;  // options written the DOS way (/I), as on Windows
  // Anywhere before a "--" argument, which ends the options; else only as
  // the one argument.
  bool anywhere;
};

/// On Linux, "-h", "--help" or "--version" is the system's convention: it
/// prints the usage text (on Windows, "/?" or "--help" prints the slash
/// usage text), or the name and the version, on standard output
/// and gives true; the program then ends with status 0, or 1 where standard
/// output cannot take the answer (see check_standard_output). The first of them
/// counts. Every other command line, and every command line on DOS (where a
/// "--" name is a file name like any other), gives false and prints
/// nothing.
bool answer_standard_option(int argc, char* const* argv, const ProgramHelp& help);

}  // namespace platform

#endif
