//===-- command_line.cc - options, file names and opening the files -------===//
#include "converter/command_line.h"

#include "platform/console.h"
#include "platform/files.h"

namespace converter {
namespace {

// The version the banner shows: 1.04.
constexpr unsigned VERSION_MAJOR = 1;
constexpr unsigned VERSION_MINOR_TENS = 0;
constexpr unsigned VERSION_MINOR_UNITS = 4;

constexpr uint32_t STANDARD_OUTPUT_BUFFER_SIZE = 2048;

// Standard output gathers here and leaves when the run ends, so that on a
// shared console every message on standard error stands before the banner.
char standard_output[STANDARD_OUTPUT_BUFFER_SIZE];

char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

uint32_t text_length(const char* text) {
  uint32_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// Where the first dot of the name stands, or its length when it has none.
uint32_t first_dot(const NameText& name) {
  uint32_t at = 0;
  while (at < name.length && name.text[at] != '.') ++at;
  return at;
}

// True when the text from `at` to the end is ".exe" once lower-cased.
bool is_exe_extension(const NameText& name, uint32_t at) {
  const char EXE[] = ".exe";
  if (name.length - at != sizeof EXE - 1) return false;
  for (uint32_t i = 0; i < sizeof EXE - 1; ++i)
    if (to_lower(name.text[at + i]) != EXE[i]) return false;
  return true;
}

// Stores the derived name lower-cased; stores nothing when it does not fit.
bool store_name(const DerivedName& name, char (&storage)[NAME_STORAGE]) {
  if (derived_length(name) > NAME_LENGTH_MAX) return false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < name.stem.length; ++i) storage[at++] = to_lower(name.stem.text[i]);
  for (const char* c = name.extension; *c != '\0'; ++c) storage[at++] = *c;
  storage[at] = '\0';
  return true;
}

// The whole derived name goes into the message, however long: it is
// printed in pieces rather than stored.
void report_name_too_long(const DerivedName& name) {
  constexpr uint32_t PIECE = 64;
  char piece[PIECE + 1];
  platform::err("tarvo: file name too long: ");
  for (uint32_t done = 0; done < name.stem.length;) {
    uint32_t count = 0;
    while (count < PIECE && done < name.stem.length)
      piece[count++] = to_lower(name.stem.text[done++]);
    piece[count] = '\0';
    platform::err("%s", piece);
  }
  platform::err("%s\n", name.extension);
}

[[noreturn]] void end_with_failure(ConversionJob& job) {
  if (job.input_stream != platform::NO_FILE) {
    platform::close_file(job.input_stream);
    job.input_stream = platform::NO_FILE;
  }
  platform::exit_program(1);
}

void open_files(ConversionJob& job) {
  job.input_stream = platform::open_for_reading(job.input_name);
  if (job.input_stream == platform::NO_FILE) {
    platform::err("tarvo: can't find input file %s\n", job.input_name);
    end_with_failure(job);
  }
  if (job.info_mode) return;

  // Creating the output truncates it; were it the input, the header would
  // be gone before it is read.
  if (platform::is_same_file(job.input_stream, job.input_name, job.output_name)) {
    platform::err("tarvo: output file %s is the input file\n", job.output_name);
    end_with_failure(job);
  }
  job.output_stream = platform::create_for_writing(job.output_name);
  if (job.output_stream == platform::NO_FILE) {
    platform::err("tarvo: can't open output file %s\n", job.output_name);
    end_with_failure(job);
  }
  job.delete_output_on_failure = platform::is_regular_file(job.output_stream);
}

}  // namespace

bool scan_arguments(int argc, char* const* argv, CommandLine& line) {
  line = CommandLine{};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    uint32_t name_length = 0;
    while (argument[name_length] != '\0' && argument[name_length] != '/') ++name_length;

    // Each slash brings one option letter; what follows the letter up to the
    // next slash is passed over, so /info is /I.
    const char* slash = argument + name_length;
    while (*slash == '/') {
      if (to_upper(slash[1]) != 'I') return false;  // also a slash at the end
      line.info_mode = true;
      slash += 2;
      while (*slash != '\0' && *slash != '/') ++slash;
    }

    if (name_length == 0) continue;
    if (line.name_count == 2) return false;
    line.names[line.name_count++] = NameText{argument, name_length};
  }
  return true;
}

DerivedName derive_input_name(const CommandLine& line) {
  NameText typed = line.name_count > 0 ? line.names[0] : NameText{"", 0};
  bool has_dot = first_dot(typed) < typed.length;
  return DerivedName{typed, has_dot ? "" : ".exe"};
}

DerivedName derive_output_name(const CommandLine& line) {
  // The input's name stands in for a missing output name. Its own ".exe",
  // when derived, would be replaced by ".com" again, so the typed text
  // serves as well.
  NameText typed = line.name_count > 1   ? line.names[1]
                   : line.name_count > 0 ? line.names[0]
                                         : NameText{"", 0};
  uint32_t dot = first_dot(typed);
  if (dot == typed.length) return DerivedName{typed, ".com"};
  if (is_exe_extension(typed, dot)) return DerivedName{NameText{typed.text, dot}, ".com"};
  return DerivedName{typed, ""};
}

uint32_t derived_length(const DerivedName& name) {
  return name.stem.length + text_length(name.extension);
}

bool derive_names(const CommandLine& line, ConversionJob& job, DerivedName* too_long) {
  DerivedName input = derive_input_name(line);
  if (!store_name(input, job.input_name)) {
    *too_long = input;
    return false;
  }
  DerivedName output = derive_output_name(line);
  if (!store_name(output, job.output_name)) {
    *too_long = output;
    return false;
  }
  return true;
}

void parse_command_line(ConversionJob& job, int argc, char* const* argv) {
  platform::buffer_standard_output(standard_output, sizeof standard_output);
  platform::out("tarvo version %u.%u%u - EXE to COM/BIN converter\n", VERSION_MAJOR,
                VERSION_MINOR_TENS, VERSION_MINOR_UNITS);

  CommandLine line;
  if (!scan_arguments(argc, argv, line)) usage_error();
  job.info_mode = line.info_mode;

  DerivedName too_long;
  if (!derive_names(line, job, &too_long)) {
    report_name_too_long(too_long);
    platform::exit_program(1);
  }
  open_files(job);
}

void usage_error() {
  platform::err("usage: tarvo [/I] infile [outfile]\n");
  platform::exit_program(1);
}

}  // namespace converter
