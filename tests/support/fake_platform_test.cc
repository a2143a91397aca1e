//===-- fake_platform_test.cc - the memory files and the request log ------===//
//
// Tests and fuzz targets trust the fake to behave as a DOS disk would where
// the programs can tell; these pin down the parts they rely on.
//===----------------------------------------------------------------------===//
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"

namespace fake_platform {
namespace {

using Bytes = std::vector<uint8_t>;
using platform::FileHandle;
using platform::NO_FILE;

std::string read_all(FileHandle file, size_t count = 64) {
  std::string text(count, '\0');
  text.resize(platform::read_file(file, text.data(), count));
  return text;
}

TEST(MemoryFiles, ReadsAndSeeksAsADiskFile) {
  MemoryFiles files;
  files.add_file("Prog.Exe", {'a', 'b', 'c', 'd'});
  FileHandle in = platform::open_for_reading("PROG.EXE");  // any case
  ASSERT_NE(in, NO_FILE);
  EXPECT_TRUE(platform::is_regular_file(in));
  EXPECT_TRUE(platform::is_same_file(in, "PROG.EXE", "prog.exe"));
  EXPECT_FALSE(platform::is_same_file(in, "PROG.EXE", "prog.com"));
  EXPECT_EQ(read_all(in, 3), "abc");
  EXPECT_EQ(read_all(in), "d");
  ASSERT_TRUE(platform::seek_file(in, 1));
  EXPECT_EQ(read_all(in), "bcd");
  ASSERT_TRUE(platform::seek_file(in, 100));  // past the end: no failure
  EXPECT_EQ(read_all(in), "");
  EXPECT_EQ(platform::write_file(in, "x", 1), 0u);  // opened for reading
  EXPECT_TRUE(platform::close_file(in));
  EXPECT_FALSE(platform::close_file(in));  // the handle is gone
  EXPECT_EQ(files.open_count(), 0u);
}

// An output takes its name only when committed: until then, and after a
// discard, the name holds what it held.
TEST(MemoryFiles, AnOutputTakesItsNameWhenCommitted) {
  MemoryFiles files;
  files.add_file("OUT.BIN", {9, 9, 9, 9, 9, 9});
  FileHandle out = platform::create_output("out.bin");
  ASSERT_NE(out, NO_FILE);
  EXPECT_EQ(platform::write_file(out, "xy", 2), 2u);
  ASSERT_TRUE(platform::seek_file(out, 4));
  EXPECT_EQ(platform::write_file(out, "z", 1), 1u);  // the gap reads as zeros
  EXPECT_EQ(*files.file("out.bin"), (Bytes{9, 9, 9, 9, 9, 9}));
  EXPECT_TRUE(platform::commit_output(out));
  EXPECT_EQ(*files.file("Out.Bin"), (Bytes{'x', 'y', 0, 0, 'z'}));

  FileHandle discarded = platform::create_output("OUT.BIN");
  EXPECT_EQ(platform::write_file(discarded, "new", 3), 3u);
  platform::discard_output(discarded);
  FileHandle fresh = platform::create_output("fresh.com");
  platform::discard_output(fresh);
  EXPECT_EQ(*files.file("out.bin"), (Bytes{'x', 'y', 0, 0, 'z'}));
  EXPECT_EQ(files.names(), std::vector<std::string>{"OUT.BIN"});  // first spelling
  EXPECT_EQ(files.open_count(), 0u);
}

// With no room for a new file, an output goes over its file: untouched
// until the first write, cut where the writes ended at the commit, removed
// by a discard once written over. No new name can be made.
TEST(MemoryFiles, AFullDirectoryHasOutputsWrittenInPlace) {
  MemoryFiles files;
  files.add_file("out.bin", {9, 9, 9, 9});
  files.take_no_new_file();
  EXPECT_EQ(platform::create_output("new.bin"), NO_FILE);

  FileHandle out = platform::create_output("OUT.BIN");
  ASSERT_NE(out, NO_FILE);
  platform::discard_output(out);
  EXPECT_EQ(*files.file("out.bin"), (Bytes{9, 9, 9, 9}));

  out = platform::create_output("out.bin");
  EXPECT_EQ(platform::write_file(out, "xy", 2), 2u);
  EXPECT_EQ(*files.file("out.bin"), (Bytes{'x', 'y', 9, 9}));
  EXPECT_TRUE(platform::commit_output(out));
  EXPECT_EQ(*files.file("out.bin"), (Bytes{'x', 'y'}));

  out = platform::create_output("out.bin");
  EXPECT_EQ(platform::write_file(out, "z", 1), 1u);
  platform::discard_output(out);
  EXPECT_EQ(files.file("out.bin"), nullptr);
  EXPECT_EQ(files.names(), std::vector<std::string>{});
  EXPECT_EQ(files.open_count(), 0u);
}

TEST(MemoryFiles, NamesThatAreNoFiles) {
  MemoryFiles files;
  files.add_directory("lib");
  files.add_device("nul.com");
  struct {
    const char* name;
    bool opens;
    bool takes_output;
  } cases[] = {
      {"", false, false},
      {"missing.exe", false, true},
      {"LIB", false, false},
      {"NUL.COM", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle file = platform::open_for_reading(c.name);
    EXPECT_EQ(file != NO_FILE, c.opens);
    if (file != NO_FILE) {
      EXPECT_TRUE(platform::close_file(file));
    }
    file = platform::create_output(c.name);
    EXPECT_EQ(file != NO_FILE, c.takes_output);
    if (file != NO_FILE) platform::discard_output(file);
  }
  // A device takes every write, reads as empty, and stays a device.
  FileHandle device = platform::create_output("nul.com");
  EXPECT_FALSE(platform::is_regular_file(device));
  EXPECT_EQ(platform::write_file(device, "data", 4), 4u);
  EXPECT_TRUE(platform::commit_output(device));
  EXPECT_EQ(files.file("nul.com"), nullptr);
  EXPECT_EQ(files.names(), (std::vector<std::string>{"lib", "nul.com"}));
}

TEST(FileRequestLog, RecordsEachRequestAndFailsTheOnesItIsTold) {
  MemoryFiles files;
  files.add_file("in.exe", Bytes(100, 7));
  FileRequestLog log;
  log.fault(FileOperation::read, 2);
  log.fault(FileOperation::write, 1, 3);  // three bytes of five
  log.fault(FileOperation::close, 1);
  log.fault(FileOperation::close, 2);  // the commit

  FileHandle in = platform::open_for_reading("in.exe");
  FileHandle out = platform::create_output("out.bin");
  char buffer[10];
  EXPECT_EQ(platform::read_file(in, buffer, 10), 10u);
  EXPECT_EQ(platform::read_file(in, buffer, 10), 0u);
  EXPECT_EQ(platform::read_file(in, buffer, 10), 10u);
  EXPECT_EQ(platform::write_file(out, "abcde", 5), 3u);
  EXPECT_TRUE(platform::seek_file(in, 70000));
  EXPECT_FALSE(platform::close_file(in));
  EXPECT_FALSE(platform::commit_output(out));

  // A failed close still releases the handle; a failed commit leaves no
  // output.
  EXPECT_EQ(files.open_count(), 0u);
  EXPECT_EQ(files.file("out.bin"), nullptr);
  EXPECT_EQ(log.operations(),
            (std::vector<FileOperation>{
                FileOperation::open, FileOperation::create, FileOperation::read,
                FileOperation::read, FileOperation::read, FileOperation::write, FileOperation::seek,
                FileOperation::close, FileOperation::close}));
  EXPECT_EQ(log.sizes(FileOperation::read), (std::vector<size_t>{10, 10, 10}));
  EXPECT_EQ(log.sizes(FileOperation::write), std::vector<size_t>{5});
  EXPECT_EQ(log.sizes(FileOperation::seek), std::vector<size_t>{70000});
}

}  // namespace
}  // namespace fake_platform
