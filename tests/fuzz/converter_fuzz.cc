//===-- converter_fuzz.cc - whole tarvo runs over files in memory ---------===//
//
// The input gives the arguments, how the files stand before the run (input
// there or not, an older output, a directory or a device of the output's
// name, a directory that takes no new file), at most one file request that
// fails or falls short, and the input file's bytes. A run must then:
//   - end with status 0 only when the model converts the file (or reports
//     it, with /I) and no request failed that matters, and then have written
//     exactly the load image from its entry point to its end;
//   - with no failed request, print exactly the model's messages and status;
//   - write nothing before every check has passed (the header, with /S the
//     relocation table);
//   - on any failure leave every file as it was before the run, an older
//     output included; only an older output written in place (no new file
//     could be made) may be gone instead, and only once a write went over
//     it, never left half written;
//   - never touch the input, leave no file it did not mean to, and, when
//     converting, close every file it opened.
// The address sanitizer sees every write past a buffer of the run.
//===----------------------------------------------------------------------===//
#include <fuzzer/FuzzedDataProvider.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/tarvo.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/printed.h"
#include "tests/fuzz/tarvo_model.h"
#include "tests/support/captured_run.h"
#include "tests/support/fake_platform.h"

namespace {

using fake_platform::FileOperation;
using tarvo_model::Bytes;

const std::string BANNER = "tarvo version 1.04 - EXE to COM/BIN converter\n";
const std::string USAGE = "usage: tarvo [-I] [-S hhhh] infile [outfile]\n";

// ---- The model's outcome of a run without failed requests ----------------

// The /I report of a file with a header and the signature.
std::string report(const std::string& input_name, const Bytes& file) {
  tarvo_model::Header h = tarvo_model::header_of(file);
  auto mark = [](bool marked) { return marked ? "*" : " "; };
  uint32_t image = h.image_size();
  uint32_t minimum_load = image + uint32_t{h.word(5)} * 16;
  std::string text =
      printed("\n%-20s          (hex)      (dec)\n", tarvo_model::base_name(input_name).c_str());
  text += printed("  EXE file size               %5X    %7u\n", h.file_size(), h.file_size());
  text += printed("  EXE header size (para)       %4X    %7u\n", h.word(4), h.word(4));
  text += mark(image > 65536);
  text += printed(" Program image size (bytes)  %5X    %7u\n", image, image);
  text += printed("  Minimum load size (bytes)   %5X    %7u\n", minimum_load, minimum_load);
  text += printed("  Min allocation (para)        %4X    %7u\n", h.word(5), h.word(5));
  text += printed("  Max allocation (para)        %4X    %7u\n", h.word(6), h.word(6));
  text += mark(h.initial_cs() != 0 || h.initial_ip() != 0x100);
  text += printed(" Initial CS:IP           %04X:%04X\n", h.initial_cs(), h.initial_ip());
  text += mark(h.initial_ss() != 0 || h.initial_sp() != 0);
  text += printed(" Initial SS:SP           %04X:%04X    %7u (stack size)\n", h.initial_ss(),
                  h.initial_sp(), h.initial_sp());
  text += mark(h.relocation_count() != 0);
  text += printed(" Relocation count             %4X    %7u\n", h.relocation_count(),
                  h.relocation_count());
  text += printed("  Relo table start             %04X    %7u\n", h.word(12), h.word(12));
  text += printed("  EXE file checksum            %04X    %7u\n", h.word(9), h.word(9));
  text += printed("  Overlay number               %4X    %7u\n", h.word(13), h.word(13));
  text += "* = this item prevents conversion to BIN/COM\n";
  return text;
}

std::string failure_line(const std::string& message) {
  return "tarvo: " + message + ", can't convert\n";
}

// How the files stand before the run, by name as created.
enum class Kind { file, directory, device };
struct Entry {
  Kind kind;
  Bytes bytes;
};
using Files = std::map<std::string, Entry>;

struct Outcome {
  int status;
  std::string output;            // standard output
  std::string error;             // standard error
  std::optional<Bytes> written;  // the output file's bytes after a conversion
  bool copies = false;           // every check passed: the copy begins
};

// `full`: the directory takes no new file, so an output must exist to be
// written (in place).
Outcome model_run(const std::vector<std::string>& arguments, const Files& files, bool full) {
  tarvo_model::Scan line = tarvo_model::scan(arguments);
  if (line.usage_error) {
    std::string bad = line.bad_option.empty()
                          ? ""
                          : "tarvo: " + line.bad_option + " takes 1 to 4 hexadecimal digits\n";
    return {1, BANNER, USAGE + bad, {}};
  }
  if (line.names.empty()) return {1, BANNER, USAGE + "Try 'tarvo --help'.\n", {}};
  tarvo_model::Names names = tarvo_model::derive(line);
  for (const std::string* name : {&names.input, &names.output})
    if (name->size() > tarvo_model::NAME_LENGTH_MAX)
      return {1, BANNER, "tarvo: file name too long: " + *name + "\n", {}};

  auto input = files.find(names.input);
  if (input == files.end() || input->second.kind == Kind::directory)
    return {1, BANNER, "tarvo: can't find input file " + names.input + "\n", {}};
  const Bytes& file = input->second.kind == Kind::file ? input->second.bytes : Bytes{};

  if (!line.info_mode) {
    if (names.output == names.input)
      return {1, BANNER, "tarvo: output file " + names.output + " is the input file\n", {}};
    auto output = files.find(names.output);
    if ((output != files.end() && output->second.kind == Kind::directory) ||
        (output == files.end() && full))
      return {1, BANNER, "tarvo: can't open output file " + names.output + "\n", {}};
  }

  if (file.size() < 28) return {1, BANNER, failure_line("error reading EXE header"), {}};
  if (file[0] != 'M' || file[1] != 'Z')
    return {1, BANNER, failure_line("invalid EXE file signature"), {}};
  if (line.info_mode) return {0, BANNER + report(names.input, file), "", {}};

  tarvo_model::Header h = tarvo_model::header_of(file);
  if (std::optional<std::string> refused = tarvo_model::refusal(h, line.has_load_segment))
    return {1, BANNER, failure_line(*refused), {}};
  // Once the header passes, before the copy: a COM output should start at
  // the entry point of a COM program.
  std::string warning = tarvo_model::names_com_file(names.output) && h.initial_ip() != 0x100
                            ? "tarvo warning: COM file, initial IP not 100H\n"
                            : "";
  // With /S the whole relocation table is examined before the image is read.
  bool fixing_up = line.has_load_segment && h.relocation_count() != 0;
  if (fixing_up) {
    if (std::optional<std::string> refused = tarvo_model::relocation_refusal(file, h))
      return {1, BANNER, warning + failure_line(*refused), {}};
  }
  if (!tarvo_model::holds_image(file, h))
    return {1, BANNER, warning + failure_line("error reading EXE header"), {}, true};
  Bytes image = tarvo_model::image(file);
  if (fixing_up) tarvo_model::fix_up(image, file, h, line.load_segment);
  return {0, BANNER, warning, image, true};
}

// ---- The files in memory -------------------------------------------------

void lay_out(fake_platform::MemoryFiles& memory, const Files& files) {
  for (const auto& [name, entry] : files) {
    switch (entry.kind) {
      case Kind::file:
        memory.add_file(name, entry.bytes);
        break;
      case Kind::directory:
        memory.add_directory(name);
        break;
      case Kind::device:
        memory.add_device(name);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  uint8_t setup = in.ConsumeIntegral<uint8_t>();
  uint8_t fault_operation = in.ConsumeIntegral<uint8_t>();
  size_t fault_nth = in.ConsumeIntegralInRange<size_t>(1, 6);
  size_t fault_accept = in.ConsumeIntegral<uint16_t>();
  std::vector<std::string> arguments;
  for (size_t count = in.ConsumeIntegralInRange<size_t>(0, 3); count > 0; --count)
    arguments.push_back(in.ConsumeRandomLengthString(40).c_str());  // to a NUL
  std::string older = in.ConsumeRandomLengthString(64);
  Bytes content = in.ConsumeRemainingBytes<uint8_t>();

  // The files, named as the model derives the names (or as the usual ones
  // when the arguments give none), and one more that no run may touch.
  tarvo_model::Scan line = tarvo_model::scan(arguments);
  tarvo_model::Names names = line.usage_error || line.names.empty()
                                 ? tarvo_model::Names{"prog.exe", "prog.com"}
                                 : tarvo_model::derive(line);
  // Linux keeps two spellings of a name apart, the memory files do not:
  // such runs are left to the tests on real files.
  auto clash = [](const std::string& a, const std::string& b) {
    return a != b && tarvo_model::lowered(a) == tarvo_model::lowered(b);
  };
  if (clash(names.input, names.output) || clash(names.input, "bystander.dat") ||
      clash(names.output, "bystander.dat"))
    return 0;
  Files before;
  before["bystander.dat"] = {Kind::file, Bytes{'b', 'y'}};
  if (setup & 0x01) before[names.output] = {Kind::file, Bytes(older.begin(), older.end())};
  if (setup & 0x02) before[names.output] = {Kind::directory, {}};
  if (setup & 0x04) before[names.output] = {Kind::device, {}};
  if (!(setup & 0x08)) before[names.input] = {Kind::file, content};
  if (setup & 0x10) before[names.input] = {Kind::directory, {}};
  bool output_is_device =
      before.count(names.output) != 0 && before.at(names.output).kind == Kind::device;
  bool full = (setup & 0x20) != 0;

  // At most one request fails or falls short: most runs have none.
  bool faulty = fault_operation < 7;
  auto operation = static_cast<FileOperation>(fault_operation % 7);

  Outcome expected = model_run(arguments, before, full);

  fake_platform::MemoryFiles memory;
  lay_out(memory, before);
  if (full) memory.take_no_new_file();
  std::vector<std::string> command{"tarvo"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  test_support::CapturedRun run;
  bool wrote;
  {
    fake_platform::FileRequestLog log;
    if (faulty) log.fault(operation, fault_nth, fault_accept);
    run = test_support::run_captured(converter::run_tarvo, command);
    wrote = !log.sizes(FileOperation::write).empty();
  }
  // A failed request only ever ends a run sooner than the model's.
  if (wrote) CHECK(expected.copies);

  // A conversion closes what it opened, whatever happened: the output's
  // last bytes leave at its close. (The end of the process closes the input
  // of a report.)
  if (!line.info_mode) CHECK(memory.open_count() == 0);
  CHECK(run.status == 0 || run.status == 1);
  if (!faulty) {
    if (run.status != expected.status)
      fprintf(stderr, "status %d, expected %d\n--- stderr:\n%s--- expected:\n%s", run.status,
              expected.status, run.error.c_str(), expected.error.c_str());
    CHECK(run.status == expected.status);
    CHECK_TEXT(run.output, expected.output);
    CHECK_TEXT(run.error, expected.error);
  }
  // Success only where the model succeeds: a failed request may turn a
  // success into a failure, never the reverse.
  if (run.status == 0) CHECK(expected.status == 0);

  // Afterwards: the same names, each file as it was, but for the output.
  std::vector<std::string> names_before;
  for (const auto& [name, entry] : before) names_before.push_back(name);
  std::vector<std::string> names_after = memory.names();
  bool converted = run.status == 0 && expected.written.has_value();
  for (const auto& [name, entry] : before) {
    if (entry.kind != Kind::file) continue;
    const Bytes* now = memory.file(name);
    if (converted && name == names.output) continue;  // checked below
    // Written over in place, an older output goes whole once a write has
    // gone over it.
    if (full && name == names.output && now == nullptr) {
      CHECK(wrote);
      continue;
    }
    // Everything else, the older output of a failed run included.
    CHECK(now != nullptr && *now == entry.bytes);
  }
  if (converted && !output_is_device) {
    const Bytes* written = memory.file(names.output);
    CHECK(written != nullptr && *written == *expected.written);
  }
  for (const std::string& name : names_after) {
    bool known = before.count(name) != 0 || (converted && name == names.output);
    CHECK(known);
  }
  return 0;
}
