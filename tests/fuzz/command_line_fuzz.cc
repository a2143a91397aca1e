//===-- command_line_fuzz.cc - both programs' command lines, any bytes ----===//
//
// The input is split at NUL bytes into arguments. tarvo's scan and name
// derivation must agree with the plain model in tarvo_model.h, store a name
// only when it fits and write nothing else of the job; rteview's interrupt
// number must agree with the rules for its first argument.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "converter/command_line.h"
#include "converter/conversion_job.h"
#include "converter/file_names.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/tarvo_model.h"
#include "viewer/interrupt_number.h"

namespace {

using converter::CommandLine;
using converter::ConversionJob;
using converter::DerivedName;

std::string derived_text(const DerivedName& name) {
  return std::string(name.stem.text, name.stem.length) + name.extension;
}

// rteview's number: "0x" and hexadecimal, else decimal, modulo 65536.
uint16_t model_interrupt_number(const std::string& argument) {
  uint32_t value = 0;
  if (argument.size() >= 2 && argument[0] == '0' && argument[1] == 'x') {
    for (size_t i = 2; i < argument.size(); ++i) {
      char c = static_cast<char>(argument[i] & 0x7F);
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (c == 'x') continue;
      if (digit < 0) break;
      value = (value * 16 + static_cast<uint32_t>(digit)) % 65536;
    }
    return static_cast<uint16_t>(value);
  }
  size_t i = 0;
  while (i < argument.size() && (argument[i] == ' ' || (argument[i] >= 9 && argument[i] <= 13)))
    ++i;
  bool negative = false;
  if (i < argument.size() && (argument[i] == '-' || argument[i] == '+'))
    negative = argument[i++] == '-';
  for (; i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i)
    value = (value * 10 + static_cast<uint32_t>(argument[i] - '0')) % 65536;
  return static_cast<uint16_t>(negative ? (65536 - value) % 65536 : value);
}

void check_tarvo(const std::vector<std::string>& arguments, char* const* argv, int argc) {
  tarvo_model::Scan expected = tarvo_model::scan(arguments);
  CommandLine line;
  bool scanned = converter::scan_arguments(argc, argv, line);
  CHECK(scanned == !expected.usage_error);
  if (!scanned) {
    CHECK(std::string(line.bad_option.text == nullptr ? "" : line.bad_option.text,
                      line.bad_option.length) == expected.bad_option);
    return;
  }
  CHECK(line.info_mode == expected.info_mode);
  CHECK(line.has_load_segment == expected.has_load_segment);
  if (expected.has_load_segment) CHECK(line.load_segment == expected.load_segment);
  CHECK(line.name_count == expected.names.size());
  for (size_t i = 0; i < expected.names.size(); ++i)
    CHECK(std::string(line.names[i].text, line.names[i].length) == expected.names[i]);

  tarvo_model::Names names = tarvo_model::derive(expected);
  CHECK(derived_text(converter::derive_input_name(line)) == names.input);
  CHECK(derived_text(converter::derive_output_name(line)) == names.output);

  // The job in storage of its own with a guard behind it, every byte set to
  // a pattern: derive_names may write a name and its NUL, and nothing else.
  constexpr size_t GUARD = 64;
  constexpr uint8_t PATTERN = 0xA5;
  alignas(ConversionJob) static uint8_t storage[sizeof(ConversionJob) + GUARD];
  auto* job = new (storage) ConversionJob{};
  memset(storage, PATTERN, sizeof storage);
  DerivedName too_long{{nullptr, 0}, nullptr};
  bool stored = converter::derive_names(line, *job, &too_long);

  bool input_fits = names.input.size() <= tarvo_model::NAME_LENGTH_MAX;
  bool output_fits = names.output.size() <= tarvo_model::NAME_LENGTH_MAX;
  CHECK(stored == (input_fits && output_fits));
  if (!stored) CHECK(derived_text(too_long) == (input_fits ? names.output : names.input));

  // Where each name may have been written, its NUL included.
  size_t input_at = static_cast<size_t>(reinterpret_cast<uint8_t*>(job->input_name) - storage);
  size_t output_at = static_cast<size_t>(reinterpret_cast<uint8_t*>(job->output_name) - storage);
  size_t input_end = input_fits ? input_at + names.input.size() + 1 : input_at;
  size_t output_end = input_fits && output_fits ? output_at + names.output.size() + 1 : output_at;
  for (size_t i = 0; i < sizeof storage; ++i) {
    if ((i >= input_at && i < input_end) || (i >= output_at && i < output_end)) continue;
    CHECK(storage[i] == PATTERN);
  }
  if (input_fits) CHECK(std::string(job->input_name) == names.input);
  if (input_fits && output_fits) CHECK(std::string(job->output_name) == names.output);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) arguments.push_back(current);

  // argv as a program gets it: its name first, a null pointer last.
  std::vector<std::string> storage{"tarvo"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);

  check_tarvo(arguments, argv.data(), static_cast<int>(storage.size()));
  if (!arguments.empty())
    CHECK(viewer::parse_interrupt_number(arguments[0].c_str()) ==
          model_interrupt_number(arguments[0]));
  return 0;
}
