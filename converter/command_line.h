//===-- command_line.h - options, file names and opening the files --------===//
#ifndef CONVERTER_COMMAND_LINE_H
#define CONVERTER_COMMAND_LINE_H

#include <stdint.h>

#include "converter/conversion_job.h"

namespace converter {

/// A name as typed: the text of an argument before its first slash. It
/// points into the argument and is not terminated.
struct NameText {
  const char* text;
  uint32_t length;
};

/// What the arguments ask for, before any name is derived.
struct CommandLine {
  NameText names[2];   // input, then output
  unsigned name_count;
  bool info_mode;
};

/// Scans the arguments after the program's name (argv[0]); false when they
/// are a usage error: an option other than /I, a slash ending an argument, or
/// a third name.
bool scan_arguments(int argc, char* const* argv, CommandLine& line);

/// A derived name before it is stored: the typed text, lower-cased, followed
/// by `extension` (possibly empty).
struct DerivedName {
  NameText stem;
  const char* extension;
};

/// The input name: the typed one, with ".exe" added when it holds no dot.
DerivedName derive_input_name(const CommandLine& line);

/// The output name: the typed one, or else the input's, with ".com" added
/// when it holds no dot and put in place of ".exe" when that is all the text
/// from its first dot.
DerivedName derive_output_name(const CommandLine& line);

/// Characters of the name once derived.
uint32_t derived_length(const DerivedName& name);

/// Derives both names into the job, the input first. Gives false when one
/// does not fit its storage, with `*too_long` set to it; nothing is stored
/// for that name or past it.
bool derive_names(const CommandLine& line, ConversionJob& job,
                  DerivedName* too_long);

/// Sets up standard output, prints the banner, reads the command line,
/// derives the names, opens the input and, converting, creates the output.
/// Returns only when all that succeeded; otherwise it ends the run itself.
void parse_command_line(ConversionJob& job, int argc, char* const* argv);

/// Prints the usage line on standard error and ends the run with status 1.
[[noreturn]] void usage_error();

}  // namespace converter

#endif
