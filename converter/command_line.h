//===-- command_line.h - the arguments, the banner and opening the files --===//
#ifndef CONVERTER_COMMAND_LINE_H
#define CONVERTER_COMMAND_LINE_H

#include <stdint.h>

#include "converter/conversion_job.h"
#include "platform/format.h"
#include "platform/names.h"

namespace converter {

/// A name as typed: it points into the argument and is not terminated.
using NameText = platform::NameText;

/// The banner, with the version the build gives (DOSTOOLS_VERSION, the
/// project's own) built in. It is printed as a format of its own.
constexpr char BANNER[] = "tarvo version " DOSTOOLS_VERSION " - EXE to COM/BIN converter\n";
static_assert(platform::formatted_length_max(BANNER, 0) == sizeof BANNER - 1,
              "the banner holds no directive");

/// What the arguments ask for, before any name is derived.
struct CommandLine {
  // Input, then output; a name not given is empty (length 0, no text).
  NameText names[2];
  unsigned name_count;
  bool info_mode;
  bool has_load_segment;  // /S given; the last one counts
  uint16_t load_segment;
  // After a usage error, the option whose value was bad, as spelled.
  NameText bad_option;
};

/// Scans the arguments after the program's name (argv[0]), which the
/// platform splits into names and options (platform/names.h); false when
/// they are a usage error: an option the platform does not know, a /S whose
/// value is not an optional colon and 1 to 4 hexadecimal digits, or a third
/// name.
bool scan_arguments(int argc, char* const* argv, CommandLine& line);

/// Sets up standard output, prints the banner, reads the command line,
/// derives the names (file_names.h), opens the input and, converting,
/// creates the output.
/// Returns only when all that succeeded; otherwise it ends the run itself.
void parse_command_line(ConversionJob& job, int argc, char* const* argv);

}  // namespace converter

#endif
