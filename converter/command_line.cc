//===-- command_line.cc - the arguments, the banner and opening the files -===//
#include "converter/command_line.h"

#include "converter/failure.h"
#include "converter/file_names.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/limits.h"
#include "platform/names.h"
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
      piece[count++] = stored_name_char(name.stem.text[done++]);
    piece[count] = '\0';
    platform::err("%s", piece);
  }
  platform::err("%s\n", name.extension);
}

// The value of /S, from `text` up to `end`: an optional colon, then one to
// four hexadecimal digits of either case.
bool read_load_segment(const char* text, const char* end, uint16_t& segment) {
  // The value ends where its argument does or at a slash, never at a colon.
  if (*text == ':') ++text;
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

constexpr bool dash_options() {
  return platform::NAME_RULES.option_style == platform::OptionStyle::dash;
}

// The usage line; where options are written the system's way, also what
// was wrong and where to read more. Nothing is open yet.
[[noreturn]] void usage_error(ConversionJob& job, const CommandLine& line, bool scanned) {
  if (!dash_options()) {
    platform::err("usage: tarvo [/I] infile [outfile]\n");
    end_failed_run(job);
  }
  platform::err("usage: tarvo [-I] [-S hhhh] infile [outfile]\n");
  if (line.bad_option.length != 0) {
    char option[OPTION_TEXT_SIZE];
    uint32_t length =
        line.bad_option.length < sizeof option ? line.bad_option.length : sizeof option - 1;
    for (uint32_t i = 0; i < length; ++i) option[i] = line.bad_option.text[i];
    option[length] = '\0';
    platform::err("tarvo: %s takes 1 to 4 hexadecimal digits\n", option);
  } else if (scanned) {  // all that was wrong: no input name
    platform::err("Try 'tarvo --help'.\n");
  }
  end_failed_run(job);
}

// The job takes each file once it is open (for size: a failure then stores
// nothing), and a failure leaves the job's NO_FILE as it was.
void open_files(ConversionJob& job) {
  platform::FileHandle input = platform::open_for_reading(job.input_name);
  if (input == platform::NO_FILE) {
    platform::report_file_failure("tarvo: can't find input file %s\n", job.input_name);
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
    platform::report_file_failure("tarvo: can't open output file %s\n", job.output_name);
    end_failed_run(job);
  }
  job.output_stream = output;
}

}  // namespace

bool scan_arguments(int argc, char* const* argv, CommandLine& line) {
  line = CommandLine{};
  platform::ArgumentReader reader;
  platform::start_reading(reader, argc, argv);
  for (;;) {
    platform::ArgumentPiece piece = platform::next_argument(reader);
    if (piece.kind == platform::ArgumentKind::end) return true;
    if (piece.kind == platform::ArgumentKind::name) {
      if (line.name_count == 2) return false;
      line.names[line.name_count++] = NameText{piece.text, piece.length};
    } else if (piece.kind == platform::ArgumentKind::info) {
      line.info_mode = true;
    } else if (piece.kind == platform::ArgumentKind::load_segment) {
      if (!read_load_segment(piece.text, piece.text + piece.length, line.load_segment)) {
        // Only the system's way of options names it in a message.
        if (dash_options()) line.bad_option = NameText{piece.option, piece.option_length};
        return false;
      }
      line.has_load_segment = true;
    } else {
      return false;  // an option the platform does not know
    }
  }
}

void parse_command_line(ConversionJob& job, int argc, char* const* argv) {
  platform::buffer_standard_output(standard_output, sizeof standard_output);
  platform::out(BANNER);

  CommandLine line;
  bool scanned = scan_arguments(argc, argv, line);
  // Where options are written the system's way, so is a command line
  // without an input name: a usage error rather than a search for ".exe".
  if (!scanned || (platform::NAME_RULES.needs_input_name && line.name_count == 0))
    usage_error(job, line, scanned);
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
