//===-- command_line.cc - the arguments, the banner and opening the files -===//
#include "converter/command_line.h"

#include "converter/failure.h"
#include "converter/file_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/text.h"

namespace converter {
namespace {

// Standard output gathers here and leaves when the run ends, so that on a
// shared console every message on standard error stands before the banner.
char standard_output[STANDARD_OUTPUT_BUFFER_SIZE];

// The whole derived name goes into the message, however long: it is
// printed in pieces rather than stored.
void report_name_too_long(const DerivedName& name) {
  char piece[NAME_PIECE_SIZE + 1];
  platform::err("tarvo: file name too long: ");
  for (uint32_t done = 0; done < name.stem.length;) {
    uint32_t count = 0;
    while (count < NAME_PIECE_SIZE && done < name.stem.length)
      piece[count++] = platform::to_lower(name.stem.text[done++]);
    piece[count] = '\0';
    platform::err("%s", piece);
  }
  platform::err("%s\n", name.extension);
}

// The end of the text from `text` on: its terminator or the next slash.
// The name and each option's value end alike.
const char* piece_end(const char* text) {
  while (*text != '\0' && *text != '/') ++text;
  return text;
}

// The value of /S, from `text` up to `end`: an optional colon, then one to
// four hexadecimal digits of either case.
bool read_load_segment(const char* text, const char* end, uint16_t& segment) {
  if (text != end && *text == ':') ++text;
  if (text == end || end - text > 4) return false;
  uint16_t value = 0;  // four digits at most fill it exactly
  for (; text != end; ++text) {
    int digit = platform::hex_digit_value(*text);
    if (digit < 0) return false;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  segment = value;
  return true;
}

// The job takes each file once it is open (for size: a failure then stores
// nothing), and a failure leaves the job's NO_FILE as it was.
void open_files(ConversionJob& job) {
  platform::FileHandle input = platform::open_for_reading(job.input_name);
  if (input == platform::NO_FILE) {
    platform::err("tarvo: can't find input file %s\n", job.input_name);
    end_failed_run(job);
  }
  job.input_stream = input;
  if (job.info_mode) return;

  // The output would replace the input, or truncate it where it is
  // written in place, before its header is read.
  if (platform::is_same_file(job.input_stream, job.input_name, job.output_name)) {
    platform::err("tarvo: output file %s is the input file\n", job.output_name);
    end_failed_run(job);
  }
  platform::FileHandle output = platform::create_output(job.output_name);
  if (output == platform::NO_FILE) {
    platform::err("tarvo: can't open output file %s\n", job.output_name);
    end_failed_run(job);
  }
  job.output_stream = output;
}

}  // namespace

bool scan_arguments(int argc, char* const* argv, CommandLine& line) {
  line = CommandLine{};
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    const char* slash = piece_end(argument);
    // First the name, when the argument does not open with a slash.
    if (slash != argument) {
      if (line.name_count == 2) return false;
      line.names[line.name_count++] = NameText{argument, static_cast<uint32_t>(slash - argument)};
    }
    // Each slash brings one option letter, then text up to the next slash:
    // the value of /S, passed over after /I, so that /info is /I.
    while (*slash == '/') {
      char letter = platform::to_upper(slash[1]);
      const char* value = slash + 2;
      if (letter == 'I') {
        line.info_mode = true;
        slash = piece_end(value);
      } else if (letter == 'S') {
        slash = piece_end(value);
        if (!read_load_segment(value, slash, line.load_segment)) return false;
        line.has_load_segment = true;
      } else {
        return false;  // also a slash at the end
      }
    }
  }
  return true;
}

void parse_command_line(ConversionJob& job, int argc, char* const* argv) {
  platform::buffer_standard_output(standard_output, sizeof standard_output);
  platform::out(BANNER);

  CommandLine line;
  if (!scan_arguments(argc, argv, line)) {
    platform::err("usage: tarvo [/I] infile [outfile]\n");
    end_failed_run(job);  // nothing is open yet
  }
  job.info_mode = line.info_mode;
  job.has_load_segment = line.has_load_segment;
  job.load_segment = line.load_segment;

  DerivedName too_long;
  if (!derive_names(line, job, &too_long)) {
    report_name_too_long(too_long);
    end_failed_run(job);  // nothing is open yet
  }
  open_files(job);
}

}  // namespace converter
