//===-- names.h - options and file names as the platform writes them ------===//
//
// The command line is read by one piece of code on every platform
// (converter/command_line.cc); what differs is here, one implementation per
// platform:
//
//   - which arguments are options, and how one gives its value
//     (next_argument);
//   - how a file name splits into folder, base and extension, and whether
//     its case is kept (name_extension, extension_of, name_base and
//     NAME_RULES);
//   - what the program's texts call the options, and the other plain facts
//     (NAME_RULES).
//
// On DOS a slash starts an option anywhere in an argument, '\' separates
// folders, the extension starts at a name's first dot and names are kept in
// lower case. On Linux options start with '-' (and the DOS words that cannot
// be a path still work), '/' separates folders, the extension is what
// follows the last dot of the last component and names are kept as given.
// The algorithms are functions, one definition per platform (dos/names.cc,
// hosted/names.cc, windows/names.cc; DOS and Windows read options alike, in
// slash_options.cc, and Linux and Windows split names alike, in
// component_names.h); the plain facts are a constant row (NAME_RULES), so
// that a build keeps no code for another platform's row. Another platform
// adds a file of functions and a row.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_NAMES_H
#define PLATFORM_NAMES_H

#include <stdint.h>

namespace platform {

/// A text that is not terminated: only its `length` characters are read.
struct NameText {
  const char* text;
  uint32_t length;
};

/// What a piece of the command line is.
enum class ArgumentKind : uint8_t {
  end,           // no argument is left
  name,          // a file name
  info,          // print the header (/I, -I, --info)
  load_segment,  // the load segment (/S, -S, --segment), with its value
  unknown,       // an option this platform does not know: a usage error
};

/// How options are written in the program's own texts.
enum class OptionStyle : uint8_t {
  slash,  // /I: DOS
  dash,   // -I, --info: Linux
};

/// The rules that are plain facts, one row per platform. A constant, so
/// that a build keeps no code for another platform's row.
struct NameRules {
  OptionStyle option_style;
  // Names are kept as given; else in lower case (DOS, where case does not
  // matter).
  bool keeps_case;
  // A command line without an input name is a usage error; else the input
  // is ".exe", as DOS has it.
  bool needs_input_name;
};
#ifdef DOSTOOLS_DOS
constexpr NameRules NAME_RULES{OptionStyle::slash, false, false};
#elif defined(_WIN32)
// Options as on DOS, names as on Linux (windows/names.cc).
constexpr NameRules NAME_RULES{OptionStyle::slash, true, true};
#else
constexpr NameRules NAME_RULES{OptionStyle::dash, true, true};
#endif

/// One piece of the command line. Its texts point into the arguments and
/// are not terminated: only their `*_length` characters are read.
struct ArgumentPiece {
  ArgumentKind kind;
  const char* text;  // name: the name; load_segment: the value as given
  uint32_t length;
  const char* option;  // load_segment: the option as spelled ("-S", "/s")
  uint32_t option_length;
};

/// Where the reading of the arguments stands.
struct ArgumentReader {
  char* const* arguments;  // argv: the program's name, then the arguments
  int next;                // the next argument not yet looked at
  int count;               // argc
  const char* rest;        // the rest of the argument being read; "" when none
  bool names_only;         // after "--": every argument is a name
};

/// Starts reading the arguments after the program's name (argv[0]).
inline void start_reading(ArgumentReader& reader, int argc, char* const* argv) {
  reader.arguments = argv;
  reader.next = 1;
  reader.count = argc;
  reader.rest = "";
  reader.names_only = false;
}

/// The next piece of the command line; `end` once every argument is read.
/// A value ends where its argument ends or at a slash; one that the option
/// must have and does not is given as an empty text, which no value reading
/// accepts.
ArgumentPiece next_argument(ArgumentReader& reader);

/// Where the extension of a name begins (the index of its dot), or its
/// length when it has none. A name that names a folder by its form alone (a
/// trailing '/' on Linux) gives the index of that separator, as though it
/// were an extension of its own: nothing is added to such a name and
/// nothing in it replaced.
uint32_t name_extension(const NameText& name);

/// The extension of a terminated name, from its dot; nullptr when it has
/// none.
const char* extension_of(const char* name);

/// The last component of a name: what follows its last folder separator.
const char* name_base(const char* name);

}  // namespace platform

#endif
