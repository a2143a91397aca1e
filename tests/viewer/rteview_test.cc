//===-- rteview_test.cc - whole runs of the viewer and their statuses -----===//
#include "viewer/rteview.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/captured_run.h"
#include "tests/support/fake_platform.h"
#include "tests/support/scratch_directory.h"
#include "tests/viewer/test_memory.h"

namespace viewer_test {
namespace {

using test_support::CapturedRun;

const char LISTING[] =
    "RTE found at 1000: 140\n"
    "Max route entries: 0\n"
    "RTE end at 1000:   0\n"
    "Ether              Net          Node               Gate               "
    "Type Age\n";
const char STATS[] =
    "STATS found at 1000:0120\n"
    "IPX stats.\n"
    "queue full: 0\n"
    "route drops: 0\n"
    "send cache misses: 0\n"
    "receive cache misses: 0\n"
    "total route lookups: 0, loops: 0, (0.000000 loops/lookup)\n";

// A driver at interrupt 60h whose statistics block stands before its route
// table block.
void install_complete_driver(TestMemory& memory) {
  memory.install_driver(0x60, HANDLER);
  memory.put_stats_block(HANDLER.plus(0x20), {});
  memory.put_route_block(HANDLER.plus(0x40), 0, 0);
}

CapturedRun run_on_memory(const TestMemory& memory, uint16_t interrupt) {
  return test_support::run_captured(
      [&] { return viewer::report_driver(memory.view(), interrupt); });
}

TEST(ReportDriver, ACompleteReportEndsWithStatusZero) {
  TestMemory memory(IMAGE_SIZE);
  install_complete_driver(memory);
  CapturedRun run = run_on_memory(memory, 0x60);
  EXPECT_EQ(run.output, std::string(LISTING) + STATS);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.status, 0);
}

TEST(ReportDriver, EachMissingPieceEndsWithStatusOne) {
  struct StatusCase {
    const char* name;
    void (*damage)(TestMemory&);
    std::string output;
  };
  const StatusCase cases[] = {
      {"no signature", [](TestMemory& m) { m.put(HANDLER.plus(11), {' '}); },
       "No signature at 0x60\n"},
      {"no statistics block", [](TestMemory& m) { m.put(HANDLER.plus(0x27), {'!'}); },
       std::string(LISTING) + "STATS not found\n"},
      {"no route table block", [](TestMemory& m) { m.put(HANDLER.plus(0x48), {'!'}); },
       std::string("RTE not found\n") + STATS},
      {"neither block",
       [](TestMemory& m) {
         m.put(HANDLER.plus(0x27), {'!'});
         m.put(HANDLER.plus(0x48), {'!'});
       },
       "RTE not found\nSTATS not found\n"},
  };
  for (const StatusCase& c : cases) {
    TestMemory memory(IMAGE_SIZE);
    install_complete_driver(memory);
    c.damage(memory);
    CapturedRun run = run_on_memory(memory, 0x60);
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.error, "") << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
  }
}

TEST(ReportDriver, InterruptZeroWithoutDriverPrintsALoneZero) {
  TestMemory memory(IMAGE_SIZE);
  install_complete_driver(memory);
  EXPECT_EQ(run_on_memory(memory, 0).output, "No signature at 0\n");
  EXPECT_EQ(run_on_memory(memory, 0xFF).output, "No signature at 0xff\n");
}

// Whole runs from the command line, the image read from a file.
class RunRteview : public testing::Test {
 protected:
  void SetUp() override {
    // A name of its own: one made from the process number alone may be
    // left behind, or in use, by another run on the machine.
    directory_ = test_support::make_temporary_directory("rteview_test_");
    ASSERT_FALSE(directory_.empty());
    image_ = (directory_ / "memory.img").string();
  }
  void TearDown() override {
    // A run keeps its image open to the end of the process, as the program
    // does: Windows then keeps the folder until the test program ends.
    std::error_code kept;
    std::filesystem::remove_all(directory_, kept);
  }

  void write_image(const TestMemory& memory) {
    std::ofstream file(image_, std::ios::binary);
    file.write(reinterpret_cast<const char*>(memory.bytes.data()),
               static_cast<std::streamsize>(memory.bytes.size()));
  }

  CapturedRun run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "rteview");
    return test_support::run_captured(viewer::run_rteview, arguments);
  }

  std::filesystem::path directory_;
  std::string image_;
};

TEST_F(RunRteview, ReportsTheDriverInTheImage) {
  TestMemory memory(IMAGE_SIZE);
  install_complete_driver(memory);
  write_image(memory);
  for (const char* argument : {"0x60", "96", "+96", "0x6x0", " 96"}) {
    CapturedRun result = run({argument, image_, "ignored"});
    EXPECT_EQ(result.output, std::string(LISTING) + STATS) << argument;
    EXPECT_EQ(result.status, 0) << argument;
  }
}

// The report is what the run is for: one that standard output cannot take
// whole ends the run with status 1, however far it got; the platform says
// why (the fake's line stands for the Linux message).
TEST_F(RunRteview, AReportCutShortByAFullOutputEndsWithStatusOne) {
  TestMemory memory(IMAGE_SIZE);
  install_complete_driver(memory);
  write_image(memory);
  const std::string report = std::string(LISTING) + STATS;
  for (size_t room : {size_t{0}, size_t{1}, sizeof LISTING - 1, report.size() - 1}) {
    SCOPED_TRACE(room);
    fake_platform::limit_standard_output(room);
    CapturedRun result = run({"0x60", image_});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, report.substr(0, room));
    EXPECT_EQ(result.error, fake_platform::LOST_OUTPUT_REPORT);
  }
  fake_platform::limit_standard_output(report.size());  // room for it all
  CapturedRun result = run({"0x60", image_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, "");
}

TEST_F(RunRteview, CommandLineFailures) {
  struct FailureCase {
    std::vector<std::string> arguments;
    std::string output;
  };
  const std::string missing = (directory_ / "missing.img").string();
  const FailureCase cases[] = {
      {{}, "Give int no\n"},
      {{"0x60"}, "Give memory image\n"},
      {{"0x60", missing}, "Can't read memory image " + missing + "\n"},
      {{"0x60", directory_.string()}, "Can't read memory image " + directory_.string() + "\n"},
      // Numbers above 255 are refused before the image is even opened.
      {{"256", missing}, "Bad int no 0x100\n"},
      {{"-1"}, "Bad int no 0xffff\n"},
      {{"0x1060", missing}, "Bad int no 0x1060\n"},
  };
  for (const FailureCase& c : cases) {
    CapturedRun result = run(c.arguments);
    EXPECT_EQ(result.output, c.output);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.status, 1);
  }
}

TEST_F(RunRteview, AnEmptyImageReadsAsFF) {
  // Every vector is FFFF:FFFF and every byte FF: no signature anywhere.
  write_image(TestMemory(0));
  CapturedRun result = run({"0x60", image_});
  EXPECT_EQ(result.output, "No signature at 0x60\n");
  EXPECT_EQ(result.status, 1);
}

TEST_F(RunRteview, BytesPastTheEndOfAShortImageReadAsFF) {
  // The file ends inside the driver: past its last byte every byte is FF,
  // never a NUL that completes a signature nor a zero counter.
  const uint32_t handler_physical = uint32_t{SEGMENT} * 16 + HANDLER.offset;
  struct CutCase {
    const char* name;
    size_t image_size;
    std::string output;
    int status;
  };
  const CutCase cases[] = {
      {"cut before the NUL of PKT DRVR", handler_physical + 3 + 8, "No signature at 0x60\n", 1},
      {"cut after the NUL of IPXSTAT", handler_physical + 0x40 + 8,
       "RTE found at 1000: 120\n"
       "Max route entries: 0\n"
       "RTE end at 1000:   0\n"
       "Ether              Net          Node               Gate               "
       "Type Age\n"
       "STATS found at 1000:0140\n"
       "IPX stats.\n"
       "queue full: 4294967295\n"
       "route drops: 4294967295\n"
       "send cache misses: 4294967295\n"
       "receive cache misses: 4294967295\n"
       "total route lookups: 4294967295, loops: 4294967295, "
       "(1.000000 loops/lookup)\n",
       0},
  };
  for (const CutCase& c : cases) {
    TestMemory memory(c.image_size);  // what lies beyond is dropped
    memory.install_driver(0x60, HANDLER);
    memory.put_route_block(HANDLER.plus(0x20), 0, 0);
    memory.put_stats_block(HANDLER.plus(0x40), {});
    write_image(memory);
    CapturedRun result = run({"0x60", image_});
    EXPECT_EQ(result.output, c.output) << c.name;
    EXPECT_EQ(result.status, c.status) << c.name;
  }
}

TEST_F(RunRteview, ReadsMemoryAboveOneMebibyteFromALongImage) {
  // A driver at FFFF:0010, physical 100000h, with no wrap at 1 MiB; the file
  // is longer than anything real-mode addresses reach (10FFEFh) and loads.
  TestMemory memory(0x110000 + 0x100);
  const RealModeAddress handler{0xFFFF, 0x0010};
  memory.install_driver(0x60, handler);
  memory.put_stats_block({0xFFFF, 0x0100}, {5, 0, 0, 0, 0, 0});
  memory.put_route_block({0xFFFF, 0x0020}, 0, 0);
  write_image(memory);
  CapturedRun result = run({"0x60", image_});
  EXPECT_NE(result.output.find("RTE found at ffff:  20\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("STATS found at ffff:0100\n"
                               "IPX stats.\n"
                               "queue full: 5\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(result.status, 0);
}

}  // namespace
}  // namespace viewer_test
