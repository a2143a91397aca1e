//===-- command_line_test.cc - options, name derivation, name storage -----===//
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "converter/file_names.h"
#include "platform/limits.h"
#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

using converter::CommandLine;
using converter::ConversionJob;
using converter::DerivedName;

// argv for scan_arguments: the program's name, then `arguments`.
struct Arguments {
  explicit Arguments(const std::vector<std::string>& arguments) : storage{"tarvo"} {
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    for (std::string& argument : storage) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(storage.size()); }
  char* const* vector() const { return pointers.data(); }

  std::vector<std::string> storage;
  std::vector<char*> pointers;
};

struct NameCase {
  std::vector<std::string> arguments;
  bool usage_error;
  bool info_mode;
  const char* input_name;
  const char* output_name;
};

// The rules as Linux reads a command line (the DOS ones are held by the
// shared end-to-end tables, which DOS runs too).
const NameCase NAME_CASES[] = {
    // Name derivation: names as given, the extension after the last dot of
    // the last component.
    {{"PROG"}, false, false, "PROG.exe", "PROG.com"},
    {{"prog.exe"}, false, false, "prog.exe", "prog.com"},
    {{"Prog.Exe", "OUT"}, false, false, "Prog.Exe", "OUT.com"},
    {{"prog", "out.bin"}, false, false, "prog.exe", "out.bin"},
    {{"prog", "out.exe"}, false, false, "prog.exe", "out.com"},
    {{"prog", "OUT.EXE"}, false, false, "prog.exe", "OUT.COM"},
    {{"prog", "out.ExE"}, false, false, "prog.exe", "out.CoM"},
    {{"prog", "out."}, false, false, "prog.exe", "out."},
    {{"prog.v2.exe"}, false, false, "prog.v2.exe", "prog.v2.com"},
    {{"build.d/prog"}, false, false, "build.d/prog.exe", "build.d/prog.com"},
    {{"../lib.old/out.exe"}, false, false, "../lib.old/out.exe", "../lib.old/out.com"},
    {{"/abs/dir/prog"}, false, false, "/abs/dir/prog.exe", "/abs/dir/prog.com"},
    {{"dir/.hidden"}, false, false, "dir/.hidden.exe", "dir/.hidden.com"},
    {{"prog", "out/"}, false, false, "prog.exe", "out/"},  // a folder: refused when opened
    {{"prog.bin"}, false, false, "prog.bin", "prog.bin"},
    {{"prog.exex"}, false, false, "prog.exex", "prog.exex"},
    {{"c:\\lib.old\\out"}, false, false, "c:\\lib.old\\out", "c:\\lib.old\\out"},
    {{"C:\\TOOLS\\PROG"}, false, false, "C:\\TOOLS\\PROG.exe", "C:\\TOOLS\\PROG.com"},
    {{"\xC4Z[_"}, false, false, "\xC4Z[_.exe", "\xC4Z[_.com"},
    {{"-"}, false, false, "-.exe", "-.com"},
    // Options in the Linux way, and the DOS words no path is mistaken for.
    {{"-i", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"prog", "-I"}, false, true, "prog.exe", "prog.com"},
    {{"--info", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"/i", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"prog", "/INFO"}, false, true, "prog.exe", "prog.com"},
    {{"/Info", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"--", "-i", "-x"}, false, false, "-i.exe", "-x.com"},
    {{"-i", "--", "/i"}, false, true, "/i.exe", "/i.com"},
    // A slash anywhere else makes a path.
    {{"prog/i"}, false, false, "prog/i.exe", "prog/i.com"},
    {{"dir/prog"}, false, false, "dir/prog.exe", "dir/prog.com"},
    {{"/iX/i", "prog"}, false, false, "/iX/i.exe", "prog.com"},
    {{"//i", "prog"}, false, false, "//i.exe", "prog.com"},
    {{"prog/"}, false, false, "prog/", "prog/"},
    // Usage errors.
    {{}, true, false, "", ""},
    {{"-i"}, true, false, "", ""},
    {{"-x", "prog"}, true, false, "", ""},
    {{"--inf", "prog"}, true, false, "", ""},
    {{"-iS1", "prog"}, true, false, "", ""},  // options are not bundled
    {{"--info=1", "prog"}, true, false, "", ""},
    {{"a", "b", "c"}, true, false, "", ""},
    {{"a", "--", "b", "c"}, true, false, "", ""},
    // An empty argument names no file.
    {{"", "out"}, true, false, "", ""},
    {{"prog", ""}, true, false, "", ""},
};

// Test listings show a case by its command line, not by its bytes in memory.
void PrintTo(const NameCase& c, std::ostream* out) {
  *out << "tarvo";
  for (const std::string& argument : c.arguments) {
    *out << " [";
    for (char c_byte : argument) {
      auto byte = static_cast<unsigned char>(c_byte);
      if (byte >= 0x20 && byte < 0x7F) {
        *out << c_byte;
      } else {
        const char* hex = "0123456789ABCDEF";
        *out << "\\x" << hex[byte >> 4] << hex[byte & 0xF];
      }
    }
    *out << "]";
  }
}

class NameDerivation : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameDerivation, GivesTheNamesOrAUsageError) {
  const NameCase& c = GetParam();
  Arguments arguments(c.arguments);
  CommandLine line;
  bool scanned = converter::scan_arguments(arguments.count(), arguments.vector(), line);
  // A command line without an input name is a usage error as well.
  ASSERT_EQ(!scanned || line.name_count == 0, c.usage_error);
  if (c.usage_error) return;

  ConversionJob job;
  DerivedName too_long;
  ASSERT_TRUE(converter::derive_names(line, job, &too_long));
  EXPECT_EQ(line.info_mode, c.info_mode);
  EXPECT_STREQ(job.input_name, c.input_name);
  EXPECT_STREQ(job.output_name, c.output_name);
}

std::string case_name(const ::testing::TestParamInfo<NameCase>& info) {
  return "case_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Table, NameDerivation, ::testing::ValuesIn(NAME_CASES), case_name);

// The load segment and its value, in each spelling.
TEST(LoadSegmentOption, TakesAnOptionalColonAndOneToFourHexDigits) {
  struct {
    std::vector<std::string> arguments;
    bool usage_error;
    bool has_load_segment = false;
    uint16_t load_segment = 0;
    bool info_mode = false;
    const char* bad_option = "";
  } cases[] = {
      {{"prog"}, false, false, 0, false},
      {{"prog", "-S", "F000"}, false, true, 0xF000, false},
      {{"prog", "-s", "f000"}, false, true, 0xF000, false},
      {{"prog", "-SF000"}, false, true, 0xF000, false},
      {{"prog", "-S:F000"}, false, true, 0xF000, false},
      {{"--segment=aBcD", "prog"}, false, true, 0xABCD, false},
      {{"prog", "/S:F000"}, false, true, 0xF000, false},
      {{"prog", "/s:f000"}, false, true, 0xF000, false},
      {{"prog", "/SF000"}, false, true, 0xF000, false},
      {{"prog", "/S:0"}, false, true, 0, false},
      {{"-S", "9", "-i", "prog"}, false, true, 9, true},
      // The last well-formed one counts.
      {{"/S:1", "prog", "-S", "2"}, false, true, 2, false},
      // Any other value is a usage error, whatever follows, and names the
      // option as given.
      {{"prog", "-S"}, true, false, 0, false, "-S"},
      {{"prog", "-s", "12345"}, true, false, 0, false, "-s"},
      {{"prog", "-S", "-i"}, true, false, 0, false, "-S"},
      {{"prog", "--segment="}, true, false, 0, false, "--segment"},
      {{"prog", "--segment"}, true, false, 0, false, "--segment"},
      {{"prog", "/S"}, true, false, 0, false, "/S"},
      {{"prog", "/s:"}, true, false, 0, false, "/s"},
      {{"prog", "/S::12"}, true, false, 0, false, "/S"},
      {{"prog", "/S:G000"}, true, false, 0, false, "/S"},
      {{"prog", "/S:0x12"}, true, false, 0, false, "/S"},
      {{"/srv"}, true, false, 0, false, "/s"},  // a root-level name alone
      {{"prog", "/S:xyz", "/S:F000"}, true, false, 0, false, "/S"},
  };
  for (const auto& c : cases) {
    Arguments arguments(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("tarvo" + shown);
    CommandLine line;
    bool scanned = converter::scan_arguments(arguments.count(), arguments.vector(), line);
    ASSERT_EQ(!scanned, c.usage_error);
    if (c.usage_error) {
      EXPECT_EQ(std::string(line.bad_option.text == nullptr ? "" : line.bad_option.text,
                            line.bad_option.length),
                c.bad_option);
      continue;
    }
    EXPECT_EQ(line.has_load_segment, c.has_load_segment);
    if (c.has_load_segment) {
      EXPECT_EQ(line.load_segment, c.load_segment);
    }
    EXPECT_EQ(line.info_mode, c.info_mode);
    EXPECT_EQ(line.name_count, 1u);
  }
}

class UsageError : public ScratchDirectory {};

// A usage error ends the run before any file is looked at, and the banner
// still comes, after the usage line.
TEST_F(UsageError, PrintsTheUsageLineFirstAndEndsWithStatus1) {
  write_bytes("prog.exe", build_exe({}, pattern(0x300)));
  write_bytes("a.exe", build_exe({}, pattern(0x300)));
  const std::string hex = "tarvo: %s takes 1 to 4 hexadecimal digits\n";
  struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-x", "prog"}, USAGE},
      {{"/x", "prog"}, "tarvo: can't find input file /x.exe: No such file or directory\n"},
      {{"a", "b", "c"}, USAGE},
      {{}, USAGE + "Try 'tarvo --help'.\n"},
      {{"-i"}, USAGE + "Try 'tarvo --help'.\n"},
      {{"prog", "-S", "1:2"}, USAGE + "tarvo: -S takes 1 to 4 hexadecimal digits\n"},
      {{"prog", "/s:12345"}, USAGE + "tarvo: /s takes 1 to 4 hexadecimal digits\n"},
      {{"prog", "--segment=x"}, USAGE + "tarvo: --segment takes 1 to 4 hexadecimal digits\n"},
  };
  for (const auto& c : cases) {
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.console, c.error + BANNER);
    if (c.error.rfind(USAGE, 0) == 0) {
      EXPECT_TRUE(log.requests.empty());
    }
  }
}

// Names at and beyond the PATH_MAX bytes their storage holds, its
// terminator included.
std::string letters(size_t count, char letter = 'N') { return std::string(count, letter); }

TEST(NameLength, NamesThatDoNotFitAreRefusedWithTheirWholeDerivedText) {
  const size_t most = converter::NAME_LENGTH_MAX;         // 4095
  const std::string fits = letters(most - 4);             // + ".exe": 4095
  const std::string one_over = letters(most - 3);         // + ".exe": 4096
  const std::string dotted = letters(most - 4) + ".BIN";  // 4095 as typed
  struct {
    std::vector<std::string> arguments;
    std::string expected;  // "" when both fit
  } cases[] = {
      {{fits}, ""},
      {{one_over}, one_over + ".exe"},
      {{dotted + "X"}, dotted + "X"},
      {{dotted}, ""},
      {{"prog", fits}, ""},
      {{"prog", one_over}, one_over + ".com"},
      {{"prog", letters(most - 4) + ".EXE"}, ""},
      // The input is checked first.
      {{one_over, letters(most - 3, 'O')}, one_over + ".exe"},
  };
  for (const auto& c : cases) {
    Arguments arguments(c.arguments);
    CommandLine line;
    ASSERT_TRUE(converter::scan_arguments(arguments.count(), arguments.vector(), line));
    // Whatever lies beyond the names must keep its bytes.
    auto job = std::make_unique<ConversionJob>();
    std::memset(static_cast<void*>(job.get()), 0xA5, sizeof *job);
    auto before = std::make_unique<ConversionJob>(*job);
    DerivedName too_long;
    bool fits_storage = converter::derive_names(line, *job, &too_long);
    EXPECT_EQ(fits_storage, c.expected.empty()) << c.arguments[0].size();
    EXPECT_EQ(std::memcmp(&job->input_stream, &before->input_stream,
                          sizeof *job - offsetof(ConversionJob, input_stream)),
              0);
    if (!fits_storage) {
      EXPECT_EQ(std::memcmp(job->output_name, before->output_name, sizeof job->output_name), 0);
    }
    if (fits_storage) {
      EXPECT_LE(std::strlen(job->input_name), most);
      EXPECT_LE(std::strlen(job->output_name), most);
      continue;
    }
    EXPECT_EQ(converter::derived_length(too_long), c.expected.size());

    // The whole run: the message with the whole name, and nothing opened.
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "tarvo: file name too long: " + c.expected + "\n");
    EXPECT_EQ(run.output, BANNER);
    EXPECT_TRUE(log.requests.empty());
  }
}

}  // namespace
}  // namespace converter_test
