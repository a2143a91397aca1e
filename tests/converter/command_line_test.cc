//===-- command_line_test.cc - options, name derivation, name storage -----===//
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "converter/file_names.h"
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

const NameCase NAME_CASES[] = {
    // Name derivation.
    {{"PROG"}, false, false, "prog.exe", "prog.com"},
    {{"prog.exe"}, false, false, "prog.exe", "prog.com"},
    {{"Prog.Exe", "OUT"}, false, false, "prog.exe", "out.com"},
    {{"prog", "out.bin"}, false, false, "prog.exe", "out.bin"},
    {{"prog", "out.exe"}, false, false, "prog.exe", "out.com"},
    {{"prog", "OUT.EXE"}, false, false, "prog.exe", "out.com"},
    {{"prog", "out."}, false, false, "prog.exe", "out."},
    {{"prog", "c:\\lib.old\\out"}, false, false, "prog.exe", "c:\\lib.old\\out"},
    {{"prog", "c:\\lib.old\\out.exe"}, false, false, "prog.exe", "c:\\lib.old\\out.exe"},
    {{"prog.bin"}, false, false, "prog.bin", "prog.bin"},
    {{"prog."}, false, false, "prog.", "prog."},
    {{"a.b.exe"}, false, false, "a.b.exe", "a.b.exe"},
    {{"..\\prog.exe"}, false, false, "..\\prog.exe", "..\\prog.exe"},
    {{"prog.exex"}, false, false, "prog.exex", "prog.exex"},
    {{"C:\\TOOLS\\PROG"}, false, false, "c:\\tools\\prog.exe", "c:\\tools\\prog.com"},
    {{}, false, false, ".exe", ".com"},
    {{""}, false, false, ".exe", ".com"},
    // Only A to Z are folded; other bytes stay as typed.
    {{"\xC4Z[_"}, false, false, "\xC4z[_.exe", "\xC4z[_.com"},
    // Options, anywhere in an argument.
    {{"/i", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"/I", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"/info", "prog"}, false, true, "prog.exe", "prog.com"},
    {{"prog/i"}, false, true, "prog.exe", "prog.com"},
    {{"prog/i/I", "out.bin/i"}, false, true, "prog.exe", "out.bin"},
    {{"/i"}, false, true, ".exe", ".com"},
    {{"/iX/i", "prog"}, false, true, "prog.exe", "prog.com"},
    // Usage errors.
    {{"/x", "prog"}, true, false, "", ""},
    {{"prog/"}, true, false, "", ""},
    {{"/i/", "prog"}, true, false, "", ""},
    {{"//i", "prog"}, true, false, "", ""},
    {{"dir/prog"}, true, false, "", ""},
    {{"a", "b", "c"}, true, false, "", ""},
    {{"a", "b", "c/i"}, true, false, "", ""},
    {{"prog", "/\xE9"}, true, false, "", ""},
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
  ASSERT_EQ(!scanned, c.usage_error);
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

// /S and its value, up to the next slash or the argument's end.
TEST(LoadSegmentOption, TakesAnOptionalColonAndOneToFourHexDigits) {
  struct {
    std::vector<std::string> arguments;
    bool usage_error;
    bool has_load_segment = false;
    uint16_t load_segment = 0;
    bool info_mode = false;
  } cases[] = {
      {{"prog"}, false, false, 0, false},
      {{"prog", "/S:F000"}, false, true, 0xF000, false},
      {{"prog", "/s:f000"}, false, true, 0xF000, false},
      {{"prog", "/SF000"}, false, true, 0xF000, false},
      {{"prog", "/S:0"}, false, true, 0, false},
      {{"prog", "/s:aBcD"}, false, true, 0xABCD, false},
      {{"prog/S:1234"}, false, true, 0x1234, false},
      {{"prog", "/S:F000/I"}, false, true, 0xF000, true},
      {{"/i/s9", "prog"}, false, true, 9, true},
      // The last well-formed one counts.
      {{"/S:1", "prog", "/S:2"}, false, true, 2, false},
      {{"prog/S:1/S:0"}, false, true, 0, false},
      // Any other value is a usage error, whatever follows.
      {{"prog", "/S"}, true},
      {{"prog", "/S:"}, true},
      {{"prog", "/S:/I"}, true},
      {{"prog", "/S:12345"}, true},
      {{"prog", "/S12345"}, true},
      {{"prog", "/S::12"}, true},
      {{"prog", "/S:12:"}, true},
      {{"prog", "/S:G000"}, true},
      {{"prog", "/S:-1"}, true},
      {{"prog", "/S: 12"}, true},
      {{"prog", "/S:0x12"}, true},
      {{"prog", "/S:F000h"}, true},
      {{"prog", "/S:xyz", "/S:F000"}, true},
      {{"prog/S:1/S:", "/S:2"}, true},
  };
  for (const auto& c : cases) {
    Arguments arguments(c.arguments);
    std::string shown;
    for (const std::string& argument : c.arguments) shown += " " + argument;
    SCOPED_TRACE("tarvo" + shown);
    CommandLine line;
    bool scanned = converter::scan_arguments(arguments.count(), arguments.vector(), line);
    ASSERT_EQ(!scanned, c.usage_error);
    if (c.usage_error) continue;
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
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/x", "prog"}, {"prog/"}, {"a", "b", "c"}, {"prog/S:1:2"}}) {
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, USAGE);
    EXPECT_EQ(run.console, USAGE + BANNER);
    EXPECT_TRUE(log.requests.empty());
  }
}

// Names at and beyond the 129 characters their storage holds.
std::string letters(size_t count, char letter = 'N') { return std::string(count, letter); }
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

TEST(NameLength, NamesThatDoNotFitAreRefusedWithTheirWholeDerivedText) {
  const std::string fits = letters(125);              // + ".exe": 129
  const std::string one_over = letters(126);          // + ".exe": 130
  const std::string dotted = letters(125) + ".BIN";   // 129 as typed
  const std::string long_host = letters(300) + "/i";  // longer than DOS allows
  struct {
    std::vector<std::string> arguments;
    std::string expected;  // "" when both fit
  } cases[] = {
      {{fits}, ""},
      {{one_over}, lower(one_over) + ".exe"},
      {{dotted + "X"}, lower(dotted) + "x"},
      {{dotted}, ""},
      {{"prog", fits}, ""},
      {{"prog", one_over}, lower(one_over) + ".com"},
      {{"prog", letters(125) + ".EXE"}, ""},
      // The input is checked first.
      {{one_over, letters(126, 'O')}, lower(one_over) + ".exe"},
      {{long_host}, lower(letters(300)) + ".exe"},
  };
  for (const auto& c : cases) {
    Arguments arguments(c.arguments);
    CommandLine line;
    ASSERT_TRUE(converter::scan_arguments(arguments.count(), arguments.vector(), line));
    // Whatever lies beyond the names must keep its bytes.
    ConversionJob job;
    std::memset(static_cast<void*>(&job), 0xA5, sizeof job);
    ConversionJob before = job;
    DerivedName too_long;
    bool fits_storage = converter::derive_names(line, job, &too_long);
    EXPECT_EQ(fits_storage, c.expected.empty()) << c.arguments[0].size();
    EXPECT_EQ(std::memcmp(&job.input_stream, &before.input_stream,
                          sizeof job - offsetof(ConversionJob, input_stream)),
              0);
    if (!fits_storage) {
      EXPECT_EQ(std::memcmp(job.output_name, before.output_name, sizeof job.output_name), 0);
    }
    if (fits_storage) {
      EXPECT_LE(std::strlen(job.input_name), 129u);
      EXPECT_LE(std::strlen(job.output_name), 129u);
      continue;
    }
    EXPECT_EQ(converter::derived_length(too_long), c.expected.size());

    // The whole run: the message with the whole name, and nothing opened.
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, "tarvo: file name too long: " + c.expected + "\n");
    EXPECT_EQ(run.output, BANNER);
  }
}

class NameLengthRun : public ScratchDirectory {};

// A long name is refused even when a file of that name exists on the host,
// and in info mode too: nothing is opened, created or truncated.
TEST_F(NameLengthRun, RefusesBeforeOpeningAnything) {
  const std::string input = letters(126, 'p');
  write_bytes(input + ".exe", build_exe({}, pattern(300)));
  const std::string output = letters(126, 'q');
  write_bytes(output + ".com", {1, 2, 3});
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{input}, {"/i", input}, {"x", output}}) {
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.error.find("file name too long"), std::string::npos) << run.error;
    EXPECT_TRUE(log.requests.empty());
  }
  EXPECT_EQ(read_bytes(output + ".com"), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace converter_test
