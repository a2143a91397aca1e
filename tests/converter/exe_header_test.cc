//===-- exe_header_test.cc - header fields, derived sizes, the checks -----===//
#include "converter/exe_header.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "converter/conversion_job.h"
#include "platform/files.h"
#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

using converter::ConversionJob;

TEST(ExeHeaderFields, EachFieldComesFromItsOwnLittleEndianWord) {
  HeaderFields fields;
  // Each field gets the next value in steps of 0x0202, so its two bytes differ and no two fields
  // share a value. A byte swap would read page_count as 0x0403, and a shifted field would show its
  // neighbour's value.
  uint16_t value = 0x0102;
  for (uint16_t* field :
       {&fields.last_page_bytes, &fields.page_count, &fields.relocation_count,
        &fields.header_paragraphs, &fields.min_allocation, &fields.max_allocation,
        &fields.initial_ss, &fields.initial_sp, &fields.checksum, &fields.initial_ip,
        &fields.initial_cs, &fields.relocation_table_start, &fields.overlay_number}) {
    *field = value;
    value = static_cast<uint16_t>(value + 0x0202);
  }
  Bytes bytes = header_bytes(fields);
  uint8_t raw[converter::EXE_HEADER_SIZE];
  // raw must hold the 28 bytes header_bytes makes.
  std::copy(bytes.begin(), bytes.end(), raw);
  converter::ExeHeader header = converter::parse_exe_header(raw);
  EXPECT_EQ(header.signature[0], 'M');
  EXPECT_EQ(header.signature[1], 'Z');
  EXPECT_EQ(header.last_page_bytes, 0x0102);
  EXPECT_EQ(header.page_count, 0x0304);
  EXPECT_EQ(header.relocation_count, 0x0506);
  EXPECT_EQ(header.header_paragraphs, 0x0708);
  EXPECT_EQ(header.min_allocation, 0x090A);
  EXPECT_EQ(header.max_allocation, 0x0B0C);
  EXPECT_EQ(header.initial_ss, 0x0D0E);
  EXPECT_EQ(header.initial_sp, 0x0F10);
  EXPECT_EQ(header.checksum, 0x1112);
  EXPECT_EQ(header.initial_ip, 0x1314);
  EXPECT_EQ(header.initial_cs, 0x1516);
  EXPECT_EQ(header.relocation_table_start, 0x1718);
  EXPECT_EQ(header.overlay_number, 0x191A);
}

class DerivedSizes : public ScratchDirectory {};

// read_exe_header on a header alone: it runs none of the conversion checks.
TEST_F(DerivedSizes, FollowThePageFieldsWithTheirWraps) {
  // The expected values follow image_size = (page_count − 1, wrapped to 16 bits) × 512 +
  // (last_page_bytes, or 512 when 0) − header_bytes, in unsigned 32-bit arithmetic. For example,
  // {100, 2, 2} gives 512 + 100 − 32 = 580. {0, 1, 64} gives 0 + 512 − 1024, which wraps to
  // 0xFFFFFE00.
  struct {
    uint16_t last_page_bytes, page_count, header_paragraphs;
    uint32_t header_bytes, image_size;
  } cases[] = {
      {100, 2, 2, 32, 580},
      {0, 2, 32, 512, 512},
      {0, 129, 32, 512, 65536},
      {1, 130, 32, 512, 65537},
      {0, 0, 32, 512, 65535u * 512},  // 0 pages: P wraps to 65535
      {0, 1, 64, 1024, 0xFFFFFE00u},  // header beyond the file
      {600, 1, 2, 32, 568},           // above 512 is used as it is
      {0xFFFF, 0, 0xFFFF, 0xFFFF0, 0xFFFFu + 65535u * 512 - 0xFFFF0},
  };
  for (const auto& c : cases) {
    HeaderFields fields;
    fields.last_page_bytes = c.last_page_bytes;
    fields.page_count = c.page_count;
    fields.header_paragraphs = c.header_paragraphs;
    // The file is only the 28 header bytes, even where header_bytes says 512 or more.
    write_bytes("size.exe", header_bytes(fields));

    ConversionJob job;
    job.input_stream = platform::open_for_reading("size.exe");
    ASSERT_NE(job.input_stream, platform::NO_FILE);
    converter::read_exe_header(job);
    EXPECT_TRUE(platform::close_file(job.input_stream));
    EXPECT_EQ(job.header_bytes, c.header_bytes) << c.page_count;
    EXPECT_EQ(job.image_size, c.image_size) << c.page_count;
  }
}

// Every header failure, in conversion and in info mode, with what is left
// in the directory afterwards.
struct CheckCase {
  const char* name;
  Bytes file;
  // fails_in_info_mode is true only for the unreadable and badly signed files; the other checks
  // concern conversion only.
  const char* message;  // nullptr: the conversion succeeds
  bool fails_in_info_mode;
};

std::vector<CheckCase> check_cases() {
  Bytes image = pattern(0x300);
  Bytes good = build_exe({}, image);
  // Each signature byte checked on its own: one right byte is no signature.
  auto signed_with = [&good](char first, char second) {
    Bytes file = good;
    file[0] = static_cast<uint8_t>(first);
    file[1] = static_cast<uint8_t>(second);
    return file;
  };
  Bytes page_count_0 = good;
  // Bytes 4 and 5 are the page_count word. With 0 pages the wrapped count makes the image far
  // above 64K.
  page_count_0[4] = page_count_0[5] = 0;
  Bytes header_too_big =
      build_exe(with([](HeaderFields& f) { f.header_paragraphs = 0x40; }), pattern(16));
  // 80 paragraphs are 1280 bytes: 1024 + 16 − 1280 wraps to a huge image size.
  header_too_big[8] = 0x50;  // more paragraphs than the file holds
  // The combined cases fix which message wins when two faults meet. Relocations come before CS,
  // the stack before CS, CS before IP, and IP before size. The 65536 case is the largest image
  // that still converts.
  return {
      {"27 bytes", Bytes(good.begin(), good.begin() + 27), "error reading EXE header", true},
      {"ZM", signed_with('Z', 'M'), "invalid EXE file signature", true},
      {"MX", signed_with('M', 'X'), "invalid EXE file signature", true},
      {"xZ", signed_with('x', 'Z'), "invalid EXE file signature", true},
      {"mz", signed_with('m', 'z'), "invalid EXE file signature", true},
      {"relocations and CS",
       build_exe(with([](HeaderFields& f) { f.relocation_count = 1, f.initial_cs = 5; }), image),
       "EXE has relocatable items", false},
      {"SS only", build_exe(with([](HeaderFields& f) { f.initial_ss = 1; }), image),
       "EXE has stack segment", false},
      {"SP only", build_exe(with([](HeaderFields& f) { f.initial_sp = 0xFFFE; }), image),
       "EXE has stack segment", false},
      {"stack and CS",
       build_exe(with([](HeaderFields& f) { f.initial_sp = 2, f.initial_cs = 1; }), image),
       "EXE has stack segment", false},
      {"CS", build_exe(with([](HeaderFields& f) { f.initial_cs = 0x10; }), image),
       "EXE has nonzero CS", false},
      {"CS and IP",
       build_exe(with([](HeaderFields& f) { f.initial_cs = 1, f.initial_ip = 3; }), image),
       "EXE has nonzero CS", false},
      {"IP 0FFh", build_exe(with([](HeaderFields& f) { f.initial_ip = 0xFF; }), image),
       "IP not 0 or 100H", false},
      {"IP 101h", build_exe(with([](HeaderFields& f) { f.initial_ip = 0x101; }), image),
       "IP not 0 or 100H", false},
      {"IP and too large",
       build_exe(with([](HeaderFields& f) { f.initial_ip = 0x10; }), pattern(65537)),
       "IP not 0 or 100H", false},
      {"65537", build_exe({}, pattern(65537)), "program exceeds 64K", false},
      {"65536", build_exe({}, pattern(65536)), nullptr, false},
      {"page count 0", page_count_0, "program exceeds 64K", false},
      {"header beyond the file", header_too_big, "program exceeds 64K", false},
      {"IP 0", build_exe(with([](HeaderFields& f) { f.initial_ip = 0; }), image), nullptr, false},
  };
}

class HeaderChecks : public ScratchDirectory {};

TEST_F(HeaderChecks, ConversionStopsAtTheFirstFaultAndKeepsTheOlderOutput) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", c.file);
    write_bytes("prog.com", {0xAA, 0xBB});
    // The output is named explicitly and already exists, so a failure must leave its older bytes.
    test_support::CapturedRun run = run_tarvo({"prog", "prog.com"});
    // The input is never changed, whatever the outcome.
    EXPECT_EQ(read_bytes("prog.exe"), c.file);
    if (c.message == nullptr) {
      EXPECT_EQ(run.status, 0) << run.error;
      EXPECT_TRUE(std::filesystem::exists("prog.com"));
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, failure_line(c.message));
    EXPECT_EQ(run.output, BANNER);
    // Exactly the two files remain: a failed conversion leaves nothing else in the directory.
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog.com", "prog.exe"}));
    EXPECT_EQ(read_bytes("prog.com"), (Bytes{0xAA, 0xBB}));
  }
}

TEST_F(HeaderChecks, InfoModeFailsOnlyOnAnUnreadableHeaderAndTouchesNothing) {
  for (const CheckCase& c : check_cases()) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", c.file);
    write_bytes("prog.com", {0xAA, 0xBB});
    // "/i" is the DOS spelling of the info option; the output prog.com must stay untouched even
    // though it is derived.
    test_support::CapturedRun run = run_tarvo({"/i", "prog"});
    EXPECT_EQ(read_bytes("prog.exe"), c.file);
    EXPECT_EQ(read_bytes("prog.com"), (Bytes{0xAA, 0xBB}));
    if (!c.fails_in_info_mode) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.error, "");
      // This marker line appears only in the report, so it shows that the report was printed
      // despite the faults.
      EXPECT_NE(run.output.find("* = this item prevents"), std::string::npos);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, failure_line(c.message));
    EXPECT_EQ(run.output, BANNER);  // no report
  }
}

TEST_F(HeaderChecks, A28ByteFileWithTheSignatureGetsPastTheRead) {
  // The default header claims 32 header bytes in a 28-byte file. Info mode still succeeds, so a
  // short image is not a read failure.
  write_bytes("tiny.exe", header_bytes({}));
  test_support::CapturedRun run = run_tarvo({"tiny", "-i"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, "");
}

class ComWarning : public ScratchDirectory {};

TEST_F(ComWarning, ComesForAComOutputWithItsEntryAtOffset0) {
  const std::string WARNING = "tarvo warning: COM file, initial IP not 100H\n";
  // On Linux this creates a real directory named "c:" inside the scratch directory. The dot in
  // "lib.old" is not taken as the output's extension.
  std::filesystem::create_directories("c:/lib.old");
  struct {
    uint16_t initial_ip;
    std::vector<std::string> arguments;
    bool warned;
  } cases[] = {
      {0x100, {"prog", "out.com"}, false},
      {0, {"prog", "out.com"}, true},
      {0, {"prog"}, true},
      {0, {"prog", "OUT.COM"}, true},
      {0, {"prog", "out"}, true},
      {0, {"prog", "out.bin"}, false},
      {0, {"prog", "out.com.bak"}, false},
      {0, {"prog", "OUT.Com"}, true},
      {0, {"prog", "c:/lib.old/out"}, true},
      {0, {"prog", "c:/lib.old/out.com.bak"}, false},
      {0, {"/i", "prog", "out.com"}, false},
  };
  // The warning needs IP 0 and an output whose extension is COM in any case, or a name given
  // without an extension, which gets ".com". ".bak", ".bin" and info mode never warn.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    HeaderFields fields;
    fields.initial_ip = c.initial_ip;
    write_bytes("prog.exe", build_exe(fields, pattern(0x200)));
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error, c.warned ? WARNING : "");
    if (c.warned) {
      // In the console capture the warning comes before the banner.
      EXPECT_EQ(run.console, WARNING + BANNER);
    }
  }
  // The warning changes nothing: the whole image was written.
  EXPECT_EQ(read_bytes("out.com"), pattern(0x200));
}

}  // namespace
}  // namespace converter_test
