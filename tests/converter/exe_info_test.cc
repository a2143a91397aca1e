//===-- exe_info_test.cc - the header report of /I, as golden text --------===//
#include "converter/exe_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/names.h"
#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

// The report names the input by its last component, as given.
TEST(BaseName, IsWhatFollowsTheLastSlash) {
  struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"build/dos/hello.exe", "hello.exe"},
      {"/abs/Prog.EXE", "Prog.EXE"},
      {"prog.exe", "prog.exe"},
      {"c:\\tools\\prog.exe", "c:\\tools\\prog.exe"},  // '\\' is no separator here
      {"dir/", ""},
  };
  for (const auto& c : cases) EXPECT_STREQ(platform::name_base(c.name), c.base) << c.name;
}

class ExeInfo : public ScratchDirectory {};

// The input is named without extension and in other case than the file on disk; the heading shows
// the typed base name with ".exe" added. The figures follow from the fields: file size 0x320 = 800
// is 2 header paragraphs (32 bytes) plus the 0x300-byte image, and minimum load size 0x400 = 1024
// is that 768-byte image plus 16 paragraphs (256 bytes) of minimum allocation.
TEST_F(ExeInfo, AConvertibleHeaderHasBlanksInEveryMarkerPosition) {
  HeaderFields fields;
  fields.min_allocation = 0x10;
  fields.checksum = 0xBEEF;
  std::filesystem::create_directories("C:/Tools");
  write_bytes("C:/Tools/PROG.EXE", build_exe(fields, pattern(0x300)));

  test_support::CapturedRun run = run_tarvo({"/I", "C:/TOOLS/PROG"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, BANNER + R"(
PROG.exe                      (hex)      (dec)
  EXE file size                 320        800
  EXE header size (para)          2          2
  Program image size (bytes)    300        768
  Minimum load size (bytes)     400       1024
  Min allocation (para)          10         16
  Max allocation (para)        FFFF      65535
  Initial CS:IP           0000:0100
  Initial SS:SP           0000:0000          0 (stack size)
  Relocation count                0          0
  Relo table start             001C         28
  EXE file checksum            BEEF      48879
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
)");
}

// A long base name pushes the headings right; a header beyond the file
// wraps the image size to eight digits; IP 0 converts but is marked.
TEST_F(ExeInfo, MarksAllFourItemsAndPrintsLongValuesWhole) {
  // Only the Windows build reads the "a:" prefix as a drive, so the name would no longer be one
  // plain component there.
  if (test_support::on_windows()) GTEST_SKIP() << "\"a:\" is a drive there";
  HeaderFields fields;
  fields.header_paragraphs = 0x40;
  fields.min_allocation = 0x1000;
  fields.max_allocation = 0x1000;
  fields.initial_ip = 0;
  fields.initial_sp = 0xFFFE;
  fields.relocation_count = 3;
  fields.relocation_table_start = 0x3E;
  fields.checksum = 0x1234;
  fields.overlay_number = 2;
  Bytes file = build_exe(fields, pattern(16));
  // Byte 8 is the low byte of the header-paragraphs word, so the header grows from 0x40 to 0x50
  // paragraphs. Image size is then 1040 - 1280 = -240, shown as the 32-bit 0xFFFFFF10. Minimum
  // load adds 0x1000 paragraphs (0x10000 bytes) and wraps to 0xFF10 = 65296.
  file[8] = 0x50;  // 1280 header bytes in a file of 1040
  write_bytes("a:AVeryVeryVeryLongProgramName.exe", file);

  // The name already ends in ".exe", so the heading repeats it as typed with no extension added,
  // and its length shifts the column headings right.
  test_support::CapturedRun run = run_tarvo({"-i", "a:averyveryverylongprogramname.exe"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, BANNER + R"(
a:averyveryverylongprogramname.exe          (hex)      (dec)
  EXE file size                 410       1040
  EXE header size (para)         50         80
* Program image size (bytes)  FFFFFF10    4294967056
  Minimum load size (bytes)    FF10      65296
  Min allocation (para)        1000       4096
  Max allocation (para)        1000       4096
* Initial CS:IP           0000:0000
* Initial SS:SP           0000:FFFE      65534 (stack size)
* Relocation count                3          3
  Relo table start             003E         62
  EXE file checksum            1234       4660
  Overlay number                  2          2
* = this item prevents conversion to BIN/COM
)");
}

// A page count of 0 is reported as 65536 pages of 512 bytes: 0x2000000 = 33554432. Less the
// 0x20-paragraph (512-byte) header, that leaves an image of 33553920, marked for being over 64
// KiB. CS 0x12 marks the CS:IP row.
TEST_F(ExeInfo, ZeroPagesGiveAFileSizeOf65535PagesAndMore) {
  HeaderFields fields;
  fields.page_count = 0;
  fields.header_paragraphs = 0x20;
  fields.max_allocation = 0;
  fields.initial_cs = 0x12;
  // The file holds far fewer bytes than its header claims, yet the report is expected to succeed.
  write_bytes("big.exe", header_bytes(fields));  // the report reads 28 bytes only

  // The info switch is accepted after the file name as well as before it.
  test_support::CapturedRun run = run_tarvo({"big.exe", "/i"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, BANNER + R"(
big.exe                       (hex)      (dec)
  EXE file size               2000000    33554432
  EXE header size (para)         20         32
* Program image size (bytes)  1FFFE00    33553920
  Minimum load size (bytes)   1FFFE00    33553920
  Min allocation (para)           0          0
  Max allocation (para)           0          0
* Initial CS:IP           0012:0100
  Initial SS:SP           0000:0000          0 (stack size)
  Relocation count                0          0
  Relo table start             001C         28
  EXE file checksum            0000          0
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
)");
}

// The marker column alone: lines 4, 8, 9 and 10 of the report.
TEST_F(ExeInfo, MarkersFollowTheirOwnConditions) {
  // Each case pairs header fields and an image size with the expected marker characters of four
  // rows. The first two cases mark the image size on its own: 65536 bytes stays blank and 65537 is
  // starred.
  struct {
    const char* name;
    HeaderFields fields;
    size_t image;
    const char* markers;  // image size, CS:IP, SS:SP, relocations
  } cases[] = {
      {"65536", {}, 65536, "    "},
      {"65537", {}, 65537, "*   "},
      {"IP 0", with([](HeaderFields& f) { f.initial_ip = 0; }), 0x300, " *  "},
      {"CS", with([](HeaderFields& f) { f.initial_cs = 1; }), 0x300, " *  "},
      {"SS", with([](HeaderFields& f) { f.initial_ss = 1; }), 0x300, "  * "},
      {"SP", with([](HeaderFields& f) { f.initial_sp = 1; }), 0x300, "  * "},
      {"relocations", with([](HeaderFields& f) { f.relocation_count = 1; }), 0x300, "   *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", build_exe(c.fields, pattern(c.image)));
    test_support::CapturedRun run = run_tarvo({"/i", "prog"});
    ASSERT_EQ(run.status, 0);
    std::vector<std::string> lines = test_support::split_lines(run.output);
    // With one banner line, the rows sit at fixed indices: 2 is the heading, 5 image size, 9
    // CS:IP, 10 SS:SP and 11 relocation count.
    ASSERT_EQ(lines.size(), 16u);  // banner, empty line, 14 report lines
    // Taking the first character of each row yields a space or '*', matching the four-character
    // markers string.
    std::string markers{lines[5][0], lines[9][0], lines[10][0], lines[11][0]};
    EXPECT_EQ(markers, c.markers);
  }
}

}  // namespace
}  // namespace converter_test
