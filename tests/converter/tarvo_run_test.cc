//===-- tarvo_run_test.cc - whole runs: files, streams, refusals ----------===//
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "converter/conversion_job.h"
#include "converter/failure.h"
#include "converter/image_copy.h"
#include "converter/tarvo.h"
#include "tests/converter/converter_fixture.h"
#include "tests/support/fake_platform.h"

namespace converter_test {
namespace {

namespace fs = std::filesystem;
using converter::FailureCode;

class TarvoRun : public ScratchDirectory {};

TEST_F(TarvoRun, ConvertsWithTheBannerAloneOnStandardOutput) {
  Bytes file = build_exe({}, pattern(0x500));
  write_bytes("prog.exe", file);
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, BANNER);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(read_bytes("prog.com"), slice(file, 32 + 0x100, 0x400));
}

// The header report is what /I runs for: cut short by a full standard
// output, it ends the run with status 1. A conversion's product is its
// file: a banner that cannot be written changes nothing.
TEST_F(TarvoRun, AReportThatCannotBeWrittenWholeEndsWithStatusOne) {
  Bytes file = build_exe({}, pattern(0x300));
  write_bytes("prog.exe", file);
  test_support::CapturedRun whole = run_tarvo({"/I", "prog"});
  ASSERT_EQ(whole.status, 0);
  for (size_t room : {size_t{0}, BANNER.size(), whole.output.size() - 1}) {
    SCOPED_TRACE(room);
    fake_platform::limit_standard_output(room);
    test_support::CapturedRun run = run_tarvo({"/I", "prog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, whole.output.substr(0, room));
    EXPECT_EQ(run.error, fake_platform::LOST_OUTPUT_REPORT);

    fake_platform::limit_standard_output(room);
    run = run_tarvo({"prog"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(read_bytes("prog.com"), slice(file, 32 + 0x100, 0x200));
  }
}

// Standard output leaves at the end of the run, so on a shared console each
// message on standard error stands before the banner and the report.
TEST_F(TarvoRun, MessagesOnStandardErrorComeBeforeTheBanner) {
  if (test_support::on_windows()) GTEST_SKIP() << "\"bin.exe.\" is bin.exe there";
  HeaderFields bin;
  bin.initial_ip = 0;
  write_bytes("bin.exe", build_exe(bin, pattern(0x200)));
  write_bytes("bad.exe", {'Z', 'M', 0, 0});
  fs::create_hard_link("bin.exe", "bin.exe.");
  struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-x"}, USAGE},
      {{"missing"}, "tarvo: can't find input file missing.exe: No such file or directory\n"},
      {{"bad", "out.bin"}, failure_line("error reading EXE header")},
      {{"bin"}, "tarvo warning: COM file, initial IP not 100H\n"},
      {{"bin.exe", "bin.exe."}, "tarvo: output file bin.exe. is the input file\n"},
  };
  for (const auto& c : cases) {
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.console, c.error + BANNER) << c.arguments[0];
  }
  test_support::CapturedRun run = run_tarvo({"/i", "bin", "out.com"});
  EXPECT_EQ(run.console.substr(0, BANNER.size() + 2), BANNER + "\nb");
}

// On DOS such a run looks for ".exe"; on Linux it is a usage error.
TEST_F(TarvoRun, WithoutAnInputNameIsAUsageError) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"/I"}, {"-S", "1000"}, {"--"}}) {
    test_support::CapturedRun run = run_tarvo(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, USAGE + "Try 'tarvo --help'.\n");
    EXPECT_EQ(run.output, BANNER);
  }
  EXPECT_TRUE(listing().empty());
}

// A file a DOS tool wrote in upper case is found by its name in any case;
// messages show the name as given, and the output is created with the name
// as given, whatever other case of it exists.
TEST_F(TarvoRun, NamesAreFoundWhateverTheirCase) {
  Bytes file = build_exe({}, pattern(0x300));
  Bytes old{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  write_bytes("PROG.EXE", file);
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"PROG.EXE", "prog.com"}));

  fs::remove("prog.com");
  write_bytes("Prog.Com", old);
  run = run_tarvo({"PROG.EXE"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(listing(), (std::vector<std::string>{"PROG.COM", "PROG.EXE", "Prog.Com"}));
  EXPECT_EQ(read_bytes("PROG.COM"), slice(file, 32 + 0x100, 0x200));
  EXPECT_EQ(read_bytes("Prog.Com"), old);

  run = run_tarvo({"PROG.EXE", "NONE/OUT.BIN"});
  EXPECT_EQ(run.error, "tarvo: can't open output file NONE/OUT.BIN: No such file or directory\n");
  run = run_tarvo({"SUB/PROG"});
  EXPECT_EQ(run.error, "tarvo: can't find input file SUB/PROG.exe: No such file or directory\n");
  EXPECT_EQ(read_bytes("PROG.EXE"), file);
}

TEST_F(TarvoRun, ACouldNotOpenOutputLeavesEverythingInPlace) {
  Bytes file = build_exe({}, pattern(0x300));
  write_bytes("prog.exe", file);
  fs::create_directory("out.com");  // no file can be created under that name
  test_support::CapturedRun run = run_tarvo({"prog", "out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, "tarvo: can't open output file out.com: Is a directory\n");
  EXPECT_TRUE(fs::is_directory("out.com"));
  EXPECT_EQ(read_bytes("prog.exe"), file);
}

// An input that is not a file is not found: DOS opens no directory.
TEST_F(TarvoRun, ADirectoryIsNoInputFile) {
  fs::create_directory("prog.exe");
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.error, "tarvo: can't find input file prog.exe: Is a directory\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
}

// Creating an output that is the input would truncate it before its header
// is read: such a run is refused before anything is created.
TEST_F(TarvoRun, RefusesAnOutputThatIsTheInputFile) {
  if (test_support::on_windows())
    GTEST_SKIP() << "Linux links; windows_platform_tests covers Windows's";
  Bytes file = build_exe({}, pattern(0x300));
  fs::create_directories("lib.old");
  write_bytes("prog.bin", file);
  write_bytes("prog.", file);
  write_bytes("lib.old/prog.bin", file);
  write_bytes("Case.Bin", file);
  write_bytes("real.exe", file);
  fs::create_hard_link("real.exe", "hard.bin");
  fs::create_symlink("real.exe", "soft.bin");
  struct {
    std::vector<std::string> arguments;
    const char* output_name;
    const char* file;
  } cases[] = {
      {{"prog.bin"}, "prog.bin", "prog.bin"},
      {{"prog."}, "prog.", "prog."},
      {{"prog.bin", "prog.bin"}, "prog.bin", "prog.bin"},
      // Folders are matched ignoring case, the output's last component not.
      {{"lib.old/prog.bin", "LIB.OLD/prog.bin"}, "LIB.OLD/prog.bin", "lib.old/prog.bin"},
      {{"case.bin", "Case.Bin"}, "Case.Bin", "Case.Bin"},
      {{"real", "hard.bin"}, "hard.bin", "real.exe"},
      {{"real", "soft.bin"}, "soft.bin", "real.exe"},
      {{"hard.bin", "soft.bin"}, "soft.bin", "real.exe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error,
              std::string("tarvo: output file ") + c.output_name + " is the input file\n");
    EXPECT_TRUE(log.sizes(FileOperation::create).empty());
    EXPECT_TRUE(log.sizes(FileOperation::remove).empty());
    EXPECT_EQ(read_bytes(c.file), file);
  }
  // Info mode creates nothing, so the same names are no conflict there.
  test_support::CapturedRun run = run_tarvo({"/i", "prog.bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_bytes("prog.bin"), file);
}

// An output that is a device is written, but a failed run never deletes it.
// The device is reached through a link of the scratch directory, which any
// user may make and which a wrong deletion would remove.
TEST_F(TarvoRun, AFailedConversionDeletesNoDevice) {
  if (test_support::on_windows())
    GTEST_SKIP() << "a link to /dev/null; windows_platform_tests covers NUL";
  fs::create_symlink("/dev/null", "null.bin");
  HeaderFields fields;
  fields.relocation_count = 1;
  write_bytes("prog.exe", build_exe(fields, pattern(0x300)));
  test_support::CapturedRun run = run_tarvo({"prog", "null.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, failure_line("EXE has relocatable items"));
  EXPECT_TRUE(fs::is_symlink("null.bin"));

  // A successful copy to it is a success.
  write_bytes("prog.exe", build_exe({}, pattern(0x300)));
  EXPECT_EQ(run_tarvo({"prog", "null.bin"}).status, 0);
}

// A failed conversion releases both files, whatever step failed: DOS
// deletes no file that is still open, and the older output stays.
TEST_F(TarvoRun, AFailedConversionReleasesBothFilesAndKeepsTheOlderOutput) {
  if (test_support::on_windows()) GTEST_SKIP() << "counts the descriptors of /proc/self/fd";
  HeaderFields relocations;
  relocations.relocation_count = 1;
  struct {
    const char* name;
    HeaderFields fields;
    FileOperation fault;
    size_t nth;  // 0: no request fails
  } cases[] = {
      {"a header check", relocations, FileOperation::read, 0},
      {"a chunk read", {}, FileOperation::read, 2},
      {"a write", {}, FileOperation::write, 1},
      {"closing the output", {}, FileOperation::close, 2},
  };
  auto open_files = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", build_exe(c.fields, pattern(0x300)));
    write_bytes("prog.com", {7, 7});
    auto before = open_files();
    FileRequestLog log;
    if (c.nth != 0) log.fault(c.fault, c.nth);
    test_support::CapturedRun run = run_tarvo({"prog"});
    ASSERT_EQ(run.status, 1);
    EXPECT_EQ(open_files(), before);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog.com", "prog.exe"}));
    EXPECT_EQ(read_bytes("prog.com"), (Bytes{7, 7}));
  }
}

// Each request of a conversion fails in turn, on files in memory: every
// failure but that of the input's close ends the run with its message,
// leaves the input as it was and no output, and leaves no file open.
TEST(TarvoRequests, EachFailingRequestOfAConversionEndsItCleanly) {
  const std::string READ = failure_line("error reading EXE header");
  const std::string WRITE = failure_line("error writing output file");
  // The image from its entry point on fits one chunk in every build (the
  // small-buffer one cuts chunks to a few bytes), so the conversion makes
  // exactly the requests below.
  const Bytes file =
      build_exe({}, pattern(0x100 + std::min<size_t>(0x200, converter::TRANSFER_BUFFER_SIZE)));
  struct {
    FileOperation operation;
    size_t nth;
    std::string error;  // empty: the run succeeds all the same
  } cases[] = {
      {FileOperation::open, 1, "tarvo: can't find input file prog.exe\n"},
      {FileOperation::create, 1, "tarvo: can't open output file prog.com\n"},
      {FileOperation::read, 1, READ},
      {FileOperation::seek, 1, READ},
      {FileOperation::read, 2, READ},
      {FileOperation::write, 1, WRITE},
      {FileOperation::close, 1, ""},  // the input, which was only read
      {FileOperation::close, 2, WRITE},
  };
  {
    // The cases are every request the conversion makes, in order.
    fake_platform::MemoryFiles files;
    files.add_file("prog.exe", file);
    FileRequestLog log;
    ASSERT_EQ(run_tarvo({"prog"}).status, 0);
    std::vector<FileOperation> expected;
    for (const auto& c : cases) expected.push_back(c.operation);
    ASSERT_EQ(log.operations(), expected);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.operation) + " " + std::to_string(c.nth));
    fake_platform::MemoryFiles files;
    files.add_file("prog.exe", file);
    FileRequestLog log;
    log.fault(c.operation, c.nth);
    test_support::CapturedRun run = run_tarvo({"prog"});
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(files.open_count(), 0u);
    EXPECT_EQ(*files.file("prog.exe"), file);
    if (c.error.empty()) {
      EXPECT_EQ(*files.file("prog.com"), slice(file, 32 + 0x100, file.size() - 32 - 0x100));
    } else {
      EXPECT_EQ(files.names(), std::vector<std::string>{"prog.exe"});
    }
  }
}

// Where no new file can be made, the older output is written over in place:
// nothing goes over it before every check has passed, the header's and,
// with /S, the relocation table's. Only a copy that fails once it has begun
// writing may lose it, and then it is gone whole, never left half written.
TEST(TarvoRequests, AnOlderOutputWrittenInPlaceIsKeptUntilTheCopy) {
  const Bytes older(0x400, 7);
  const Bytes image = pattern(0x300);
  const Bytes plain = build_exe({}, image);
  // IP 0 and one relocation item, whose table the header's last 4 bytes
  // hold: the word at 0000:02FF, which ends past the image.
  Bytes outside = build_exe(with([](HeaderFields& f) {
                              f.initial_ip = 0;
                              f.relocation_count = 1;
                              f.relocation_table_start = 28;
                            }),
                            image);
  outside[28] = 0xFF;
  outside[29] = 0x02;
  const std::string WARNING = "tarvo warning: COM file, initial IP not 100H\n";
  const std::vector<std::string> FIXING_UP{"prog", "prog.com", "/S:1"};
  struct {
    const char* name;
    Bytes exe;
    std::vector<std::string> arguments;
    FileOperation fault;
    size_t nth;  // 0: no request fails
    std::string error;
    bool older_kept;
  } cases[] = {
      {"no signature",
       Bytes(64, 'z'),
       {"prog"},
       FileOperation::read,
       0,
       failure_line("invalid EXE file signature"),
       true},
      {"relocation items",
       outside,
       {"prog"},
       FileOperation::read,
       0,
       failure_line("EXE has relocatable items"),
       true},
      {"a failed header read",
       plain,
       {"prog"},
       FileOperation::read,
       1,
       failure_line("error reading EXE header"),
       true},
      {"an item outside the image", outside, FIXING_UP, FileOperation::read, 0,
       WARNING + failure_line("relocation item outside image"), true},
      {"a failed read of the table", outside, FIXING_UP, FileOperation::read, 2,
       WARNING + failure_line("error reading EXE header"), true},
      {"a failed first write",
       plain,
       {"prog"},
       FileOperation::write,
       1,
       failure_line("error writing output file"),
       true},
      {"a failed close after the copy",
       plain,
       {"prog"},
       FileOperation::close,
       2,
       failure_line("error writing output file"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_platform::MemoryFiles files;
    files.add_file("prog.exe", c.exe);
    files.add_file("prog.com", older);
    files.take_no_new_file();
    FileRequestLog log;
    if (c.nth != 0) log.fault(c.fault, c.nth);
    test_support::CapturedRun run = run_tarvo(c.arguments);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(files.open_count(), 0u);
    if (c.older_kept) {
      ASSERT_NE(files.file("prog.com"), nullptr);
      EXPECT_EQ(*files.file("prog.com"), older);
    } else {
      EXPECT_EQ(files.file("prog.com"), nullptr);
    }
  }

  // Converted, the file holds the image alone, cut where it ends.
  fake_platform::MemoryFiles files;
  files.add_file("prog.exe", plain);
  files.add_file("prog.com", older);
  files.take_no_new_file();
  EXPECT_EQ(run_tarvo({"prog"}).status, 0);
  EXPECT_EQ(*files.file("prog.com"), slice(image, 0x100, image.size() - 0x100));
}

TEST(FailConversion, CodesAbove9AreReportedAsAnInternalError) {
  struct {
    uint8_t code;  // FailureCode's own type
    std::string message;
  } cases[] = {
      {0, "error reading EXE header"},   {1, "error writing output file"},
      {2, "invalid EXE file signature"}, {3, "EXE has relocatable items"},
      {4, "EXE has stack segment"},      {5, "EXE has nonzero CS"},
      {6, "IP not 0 or 100H"},           {7, "program exceeds 64K"},
      {8, "unknown internal error"},     {9, "relocation item outside image"},
      {10, "unknown internal error"},    {0xFF, "unknown internal error"},
  };
  for (const auto& c : cases) {
    test_support::CapturedRun run = test_support::run_captured([&] {
      converter::ConversionJob job;
      converter::fail_conversion(job, static_cast<FailureCode>(c.code));
      return 0;
    });
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, failure_line(c.message));
  }
}

}  // namespace
}  // namespace converter_test
