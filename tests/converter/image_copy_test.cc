//===-- image_copy_test.cc - chunks, exact output bytes, failed requests --===//
#include "converter/image_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/converter/converter_fixture.h"

namespace converter_test {
namespace {

using converter::TRANSFER_BUFFER_SIZE;

// The request sizes below are worked out for 16 KiB chunks. The small-buffer
// build (platform/limits.h) moves a few bytes a request: there the counts
// are not checked, and the bytes that arrive must be the same.
constexpr bool SIXTEEN_KIB_CHUNKS = TRANSFER_BUFFER_SIZE == 16384;

class ImageCopy : public ScratchDirectory {};

TEST_F(ImageCopy, MovesTheImageFromTheEntryPointInOneReadAndOneWritePerChunk) {
  struct {
    size_t image_size;
    uint16_t initial_ip;
    uint16_t header_paragraphs;
    std::vector<size_t> chunks;
  } cases[] = {
      {65536, 0, 2, {16384, 16384, 16384, 16384}},
      {65536, 0x100, 2, {16384, 16384, 16384, 16128}},
      {16385, 0, 0x20, {16384, 1}},
      {16384 + 256, 0x100, 2, {16384}},
      {16384 + 257, 0x100, 3, {16384, 1}},
      {1, 0, 2, {1}},
      {0, 0, 2, {}},
      {256, 0x100, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.image_size) + " from " + std::to_string(c.initial_ip));
    HeaderFields fields;
    fields.initial_ip = c.initial_ip;
    fields.header_paragraphs = c.header_paragraphs;
    Bytes file = build_exe(fields, pattern(c.image_size, 0x5A));
    write_bytes("prog.exe", file);

    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo({"prog", "prog.bin"});
    EXPECT_EQ(run.status, 0) << run.error;

    size_t header_size = size_t{c.header_paragraphs} * 16;
    EXPECT_EQ(log.sizes(FileOperation::seek), std::vector<size_t>{header_size + c.initial_ip});
    if (SIXTEEN_KIB_CHUNKS) {
      std::vector<size_t> reads{28};  // the header
      reads.insert(reads.end(), c.chunks.begin(), c.chunks.end());
      EXPECT_EQ(log.sizes(FileOperation::read), reads);
      EXPECT_EQ(log.sizes(FileOperation::write), c.chunks);
    }
    EXPECT_EQ(log.sizes(FileOperation::close).size(), 2u);
    EXPECT_EQ(read_bytes("prog.bin"),
              slice(file, header_size + c.initial_ip, c.image_size - c.initial_ip));
    EXPECT_EQ(read_bytes("prog.exe"), file);
  }
}

TEST_F(ImageCopy, StopsAtTheImagesEndBeforeTrailingData) {
  Bytes file = build_exe({}, pattern(1000, 1));
  Bytes appended = pattern(5000, 2);
  file.insert(file.end(), appended.begin(), appended.end());
  write_bytes("prog.exe", file);
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_bytes("prog.com"), slice(file, 32 + 0x100, 1000 - 0x100));
}

// The chunk that reaches past the input's end is never written, and the
// chunks before it go with the output.
TEST_F(ImageCopy, AnInputShorterThanItsHeaderSaysLeavesNoOutput) {
  Bytes file = build_exe({}, pattern(40000));
  file.resize(32 + 30000);
  write_bytes("prog.exe", file);
  FileRequestLog log;
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.error, failure_line("error reading EXE header"));
  if (SIXTEEN_KIB_CHUNKS) {
    EXPECT_EQ(log.sizes(FileOperation::write), std::vector<size_t>{16384});
  }
  EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
}

// An image of fewer bytes than its entry point has no bytes to copy: the
// run fails before it seeks, reads or writes a byte of the image, however
// much follows in the file (the count would wrap to nearly 4 GiB).
TEST_F(ImageCopy, AnImageSmallerThanItsEntryPointFailsBeforeAnythingIsCopied) {
  for (size_t image_size : {size_t{0}, size_t{1}, size_t{100}, size_t{255}}) {
    SCOPED_TRACE(image_size);
    Bytes file = build_exe({}, pattern(image_size));
    Bytes appended = pattern(40000, 3);
    file.insert(file.end(), appended.begin(), appended.end());
    write_bytes("prog.exe", file);
    FileRequestLog log;
    test_support::CapturedRun run = run_tarvo({"prog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, failure_line("error reading EXE header"));
    EXPECT_EQ(log.sizes(FileOperation::seek), std::vector<size_t>{});
    EXPECT_EQ(log.sizes(FileOperation::read), std::vector<size_t>{28});  // the header alone
    EXPECT_EQ(log.sizes(FileOperation::write), std::vector<size_t>{});
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
  }
}

// Requests that fail or fall short, made so through the hosted file layer.
TEST_F(ImageCopy, FailedRequestsEndTheRunWithTheirCodeAndKeepTheOlderOutput) {
  const std::string READ = failure_line("error reading EXE header");
  const std::string WRITE = failure_line("error writing output file");
  // The image below, 65536 bytes from IP 100h, in chunks: with 16 KiB ones,
  // three whole and a last of 16128 bytes. Any buffer size has a third
  // whole chunk and a last one here.
  constexpr size_t COPIED = 65536 - 0x100;
  constexpr size_t CHUNKS = (COPIED + TRANSFER_BUFFER_SIZE - 1) / TRANSFER_BUFFER_SIZE;
  constexpr size_t LAST_CHUNK = COPIED - (CHUNKS - 1) * TRANSFER_BUFFER_SIZE;
  static_assert(!SIXTEEN_KIB_CHUNKS || (CHUNKS == 4 && LAST_CHUNK == 16128));
  struct {
    const char* name;
    FileOperation operation;
    size_t nth;
    size_t accept;
    std::string error;
  } cases[] = {
      {"header read fails", FileOperation::read, 1, 0, READ},
      {"header read falls short", FileOperation::read, 1, 27, READ},
      {"seek fails", FileOperation::seek, 1, 0, READ},
      {"first chunk read fails", FileOperation::read, 2, 0, READ},
      {"third chunk read falls short", FileOperation::read, 4, TRANSFER_BUFFER_SIZE - 1, READ},
      {"first write fails", FileOperation::write, 1, 0, WRITE},
      {"second write takes half its chunk", FileOperation::write, 2, TRANSFER_BUFFER_SIZE / 2,
       WRITE},
      {"last write falls one short", FileOperation::write, CHUNKS, LAST_CHUNK - 1, WRITE},
      {"closing the output fails", FileOperation::close, 2, 0, WRITE},
  };
  Bytes file = build_exe({}, pattern(65536));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes("prog.exe", file);
    write_bytes("prog.com", {1, 2, 3});
    FileRequestLog log;
    log.fault(c.operation, c.nth, c.accept);
    test_support::CapturedRun run = run_tarvo({"prog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, c.error);
    EXPECT_EQ(run.console, c.error + BANNER);
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog.com", "prog.exe"}));
    EXPECT_EQ(read_bytes("prog.com"), (Bytes{1, 2, 3}));
    EXPECT_EQ(read_bytes("prog.exe"), file);
  }
  // A deletion that fails changes nothing of the report.
  write_bytes("prog.exe", file);
  {
    FileRequestLog log;
    log.fault(FileOperation::write, 1);
    log.fault(FileOperation::remove, 1);
    test_support::CapturedRun run = run_tarvo({"prog"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error, WRITE);
  }
}

TEST_F(ImageCopy, AFailedCloseOfTheInputChangesNothing) {
  Bytes file = build_exe({}, pattern(1000));
  write_bytes("prog.exe", file);
  FileRequestLog log;
  log.fault(FileOperation::close, 1);
  test_support::CapturedRun run = run_tarvo({"prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(read_bytes("prog.com"), slice(file, 32 + 0x100, 1000 - 0x100));
}

}  // namespace
}  // namespace converter_test
