//===-- memory_image_test.cc - raw images and ELF core files, page by page ===//
#include "platform/hosted/memory_image.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/captured_run.h"
#include "tests/viewer/test_memory.h"
#include "viewer/rteview.h"

namespace {

using platform::hosted::ImageSource;
using platform::hosted::memory_source;
using platform::hosted::open_memory_image;
using test_support::CapturedRun;
using viewer_test::HANDLER;
using viewer_test::RealModeAddress;
using viewer_test::RealModeMemory;
using viewer_test::TestMemory;

constexpr uint32_t LIMIT = 0x110000;

// ---- ELF core files built to order -------------------------------------------

void put_le(std::vector<uint8_t>& bytes, size_t at, uint64_t value, size_t width) {
  if (bytes.size() < at + width) bytes.resize(at + width);
  for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// One program header: `memory_size` bytes at `physical`, the first of them
// `data` (its size is p_filesz).
struct Segment {
  uint64_t physical;
  uint64_t memory_size;
  std::vector<uint8_t> data;
  uint32_t type = 1;  // PT_LOAD
};

struct ElfCore {
  bool elf64 = true;
  uint16_t machine = 3;  // EM_386, as qemu-system-i386 writes
  std::vector<Segment> segments;

  // The file: header, program headers, then each segment's data. The
  // headers' fields may be changed afterwards with `put_le`.
  std::vector<uint8_t> build() const {
    size_t header = elf64 ? 64 : 52, entry = elf64 ? 56 : 32;
    std::vector<uint8_t> f(header + entry * segments.size());
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', static_cast<uint8_t>(elf64 ? 2 : 1), 1, 1};
    std::memcpy(f.data(), ident, sizeof ident);
    put_le(f, 16, 4, 2);  // ET_CORE
    put_le(f, 18, machine, 2);
    put_le(f, 20, 1, 4);
    put_le(f, elf64 ? 32 : 28, header, elf64 ? 8 : 4);  // e_phoff
    put_le(f, elf64 ? 52 : 40, header, 2);              // e_ehsize
    put_le(f, elf64 ? 54 : 42, entry, 2);
    put_le(f, elf64 ? 56 : 44, segments.size(), 2);
    for (size_t i = 0; i < segments.size(); ++i) {
      const Segment& s = segments[i];
      size_t at = header + i * entry, data_at = f.size();
      f.insert(f.end(), s.data.begin(), s.data.end());
      put_le(f, at, s.type, 4);
      if (elf64) {
        put_le(f, at + 8, data_at, 8);
        put_le(f, at + 16, s.physical, 8);  // p_vaddr: as QEMU, the same
        put_le(f, at + 24, s.physical, 8);
        put_le(f, at + 32, s.data.size(), 8);
        put_le(f, at + 40, s.memory_size, 8);
      } else {
        put_le(f, at + 4, data_at, 4);
        put_le(f, at + 8, s.physical, 4);
        put_le(f, at + 12, s.physical, 4);
        put_le(f, at + 16, s.data.size(), 4);
        put_le(f, at + 20, s.memory_size, 4);
      }
    }
    return f;
  }
};

std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  return {bytes.begin() + static_cast<ptrdiff_t>(from), bytes.begin() + static_cast<ptrdiff_t>(to)};
}

// A driver as most viewer tests have it, in 128 KiB of memory.
void install_driver(TestMemory& memory) {
  memory.install_driver(0x60, HANDLER);
  memory.put_route_block(HANDLER.plus(0x20), 1, 0x20 + 0x100 + 10 + 25);
  memory.put({HANDLER.segment, 0x100 + 0x20 + 10}, {0xAA, 0xBB, 0xCC});
  memory.put_stats_block(HANDLER.plus(0x80), {1, 2, 3, 4, 5, 6});
}

// What the viewer prints from `memory` and the status it ends with.
CapturedRun report(const std::function<bool(RealModeMemory*)>& open) {
  return test_support::run_captured([&] {
    RealModeMemory memory;
    if (!open(&memory)) return 1;
    return viewer::report_driver(memory, 0x60);
  });
}

CapturedRun report_from(const std::vector<uint8_t>& file) {
  return report([&](RealModeMemory* memory) {
    return open_memory_image("core", memory_source(file.data(), file.size()), memory);
  });
}

std::string report_text(const TestMemory& memory) {
  return test_support::run_captured([&] { return viewer::report_driver(memory.view(), 0x60); })
      .output;
}

TEST(ElfCoreImage, GivesTheReportOfTheSameMemoryInARawImage) {
  TestMemory raw(viewer_test::IMAGE_SIZE);
  install_driver(raw);
  std::string expected = report_text(raw);
  ASSERT_NE(expected.find("queue full: 1\n"), std::string::npos) << expected;

  // The memory in two ranges with a hole between them, as QEMU writes RAM
  // around the video hole, and RAM far above what real mode reaches.
  struct Shape {
    bool elf64;
    uint16_t machine;
  };
  for (Shape shape : {Shape{true, 3}, Shape{false, 3}, Shape{true, 62}, Shape{false, 62}}) {
    ElfCore core{shape.elf64, shape.machine, {}};
    core.segments.push_back(
        {0x10000, raw.bytes.size() - 0x10000, slice(raw.bytes, 0x10000, raw.bytes.size())});
    core.segments.push_back({0x80000000, 0x1000, std::vector<uint8_t>(0x1000, 0x55)});
    core.segments.push_back({0, 0x8000, slice(raw.bytes, 0, 0x8000)});
    CapturedRun run = report_from(core.build());
    EXPECT_EQ(run.output, expected) << shape.elf64 << " " << shape.machine;
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ElfCoreImage, UncoveredMemoryReadsFFAndMemoryPastTheFileBytesZero) {
  // 256 bytes of memory at 1000h, of which the file holds the first 128;
  // one more range runs past what real-mode addresses reach.
  ElfCore core;
  core.segments.push_back({0x1000, 0x100, std::vector<uint8_t>(0x80, 0x42)});
  core.segments.push_back({LIMIT - 0x20, 0x40, std::vector<uint8_t>(0x40, 0x43)});
  std::vector<uint8_t> file = core.build();
  RealModeMemory memory;
  ASSERT_TRUE(open_memory_image("core", memory_source(file.data(), file.size()), &memory));
  struct Byte {
    RealModeAddress at;
    uint8_t value;
  };
  const Byte bytes[] = {
      {{0x0000, 0x0FFF}, 0xFF}, {{0x0100, 0x0000}, 0x42}, {{0x0100, 0x007F}, 0x42},
      {{0x0100, 0x0080}, 0x00}, {{0x0100, 0x00FF}, 0x00}, {{0x0100, 0x0100}, 0xFF},
      {{0xFFFF, 0xFFFF}, 0x43}, {{0xFFFF, 0xFFF0}, 0x43}, {{0xFFFF, 0xFFEF}, 0xFF},
  };
  for (const Byte& b : bytes)
    EXPECT_EQ(memory.read_byte(b.at), b.value) << std::hex << b.at.segment << ":" << b.at.offset;
  // A range whose end passes the top of the address space runs on to the
  // end of what real mode reaches.
  ElfCore endless;
  endless.segments.push_back({0x1000, ~uint64_t{0}, std::vector<uint8_t>(0x10, 0x42)});
  file = endless.build();
  ASSERT_TRUE(open_memory_image("core", memory_source(file.data(), file.size()), &memory));
  EXPECT_EQ(memory.read_byte({0x0100, 0x000F}), 0x42);
  EXPECT_EQ(memory.read_byte({0xFFFF, 0xFFFF}), 0x00);
  // The scan sees the same bytes as read_byte: a NUL past the file bytes
  // completes a signature that the file cuts.
  ElfCore cut;
  std::vector<uint8_t> text = {'R', 'T', 'E', '_', 'T', 'A', 'B', 'L'};
  cut.segments.push_back({0x2000, 0x10, text});
  file = cut.build();
  ASSERT_TRUE(open_memory_image("core", memory_source(file.data(), file.size()), &memory));
  EXPECT_EQ(memory.scan_for_signature({0x0200, 0}, 100, "RTE_TABL"), 0);
}

TEST(ElfCoreImage, RefusesFilesItCannotReadSafely) {
  ElfCore good;
  good.segments.push_back({0, 0x1000, std::vector<uint8_t>(0x100, 0)});
  good.segments.push_back({0x2000, 0x1000, std::vector<uint8_t>(0x100, 0)});
  const std::vector<uint8_t> base = good.build();  // ELF64; headers at 64
  auto changed = [&](size_t at, uint64_t value, size_t width) {
    std::vector<uint8_t> f = base;
    put_le(f, at, value, width);
    return f;
  };
  auto text = [](const char* bytes) {
    return std::vector<uint8_t>(bytes, bytes + std::strlen(bytes));
  };
  std::vector<uint8_t> many_ranges;
  {
    ElfCore core;
    for (uint64_t i = 0; i < 33; ++i) core.segments.push_back({i * 0x100, 0x100, {}});
    many_ranges = core.build();
  }
  std::vector<uint8_t> elf32_truncated = slice(ElfCore{false, 3, {}}.build(), 0, 51);
  // In ELF32 the fields are 32 bits: a range whose end passes 4 GiB
  // wraps there when summed in 32 bits.
  ElfCore elf32{false, 3, {}};
  elf32.segments.push_back({0, 0x100, std::vector<uint8_t>(0x20, 0)});
  std::vector<uint8_t> elf32_offset_wraps = elf32.build();
  put_le(elf32_offset_wraps, 52 + 4, 0xFFFFFFF0, 4);
  struct Refusal {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  };
  const Refusal refusals[] = {
      {"magic alone",
       text("\x7f"
            "ELF"),
       "truncated ELF header"},
      {"ELF32 header cut", elf32_truncated, "truncated ELF header"},
      {"ELF64 header cut", slice(base, 0, 63), "truncated ELF header"},
      {"class 3", changed(4, 3, 1), "unknown ELF class"},
      {"big-endian", changed(5, 2, 1), "not a little-endian ELF file"},
      {"an executable", changed(16, 2, 2), "ELF file is not a core dump"},
      {"an ARM core", changed(18, 40, 2), "ELF core dump of another machine than x86"},
      {"ELF32-sized headers in ELF64", changed(54, 32, 2), "wrong ELF program header size"},
      {"extended header count", changed(56, 0xFFFF, 2), "too many ELF program headers"},
      {"headers past the end", changed(32, base.size() - 100, 8),
       "ELF program headers outside the file"},
      {"header offset that wraps", changed(32, ~uint64_t{0} - 8, 8),
       "ELF program headers outside the file"},
      {"more file bytes than memory", changed(64 + 32, 0x1001, 8),
       "memory range longer in the file than in memory"},
      {"range past the end", changed(64 + 56 + 32, 0x101, 8), "memory range outside the file"},
      {"range offset past the end", changed(64 + 8, base.size() - 0xFF, 8),
       "memory range outside the file"},
      {"ELF32 range offset that wraps", elf32_offset_wraps, "memory range outside the file"},
      {"range offset that wraps", changed(64 + 8, ~uint64_t{0} - 0x10, 8),
       "memory range outside the file"},
      {"overlapping ranges", changed(64 + 56 + 24, 0xFFF, 8),
       "overlapping memory ranges; dump without paging (-p)"},
      {"too many ranges", many_ranges, "too many memory ranges"},
      {"kdump", text("KDUMP   \x06"), "compressed kdump file; dump without -z, -l or -s"},
      {"Windows dump", text("PAGEDU64"), "Windows crash dump; dump without -w"},
  };
  for (const Refusal& r : refusals) {
    CapturedRun run = report_from(r.file);
    EXPECT_EQ(run.output, std::string("Can't read memory image core: ") + r.reason + "\n")
        << r.name;
    EXPECT_EQ(run.status, 1) << r.name;
  }
  // Ranges that merely touch, or that overlap only above what real mode
  // reaches, are fine.
  std::vector<uint8_t> touching = changed(64 + 56 + 24, 0x1000, 8);
  RealModeMemory memory;
  EXPECT_TRUE(open_memory_image("core", memory_source(touching.data(), touching.size()), &memory));
  ElfCore high;
  high.segments.push_back({LIMIT, 0x1000, {}});
  high.segments.push_back({LIMIT + 0x800, 0x1000, {}});
  std::vector<uint8_t> high_file = high.build();
  EXPECT_TRUE(
      open_memory_image("core", memory_source(high_file.data(), high_file.size()), &memory));
}

TEST(ElfCoreImage, AQemuDumpGivesTheReportOfTheExampleImage) {
  // QEMU 7.2's dump-guest-memory of a machine that booted into the example
  // image's driver (tests/vm), cut down to its first 8 KiB of memory.
  std::string source_dir = SOURCE_DIR;
  auto run = [](const std::string& image) {
    return test_support::run_captured(viewer::run_rteview, {"rteview", "0x60", image});
  };
  CapturedRun example = run(source_dir + "/examples/driver.img");
  CapturedRun dump = run(source_dir + "/tests/fuzz/dumps/qemu-7.2-i386.elf");
  EXPECT_EQ(dump.output, example.output);
  EXPECT_EQ(dump.status, 0);
  EXPECT_NE(example.output.find("STATS found at 0100:0180\n"), std::string::npos);
}

// What the viewer prints from `file` read through a pipe, as from
// `rteview 0x60 <(zcat mem.elf.gz)`. A child process writes the file.
CapturedRun report_through_pipe(const std::vector<uint8_t>& file) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  pid_t writer = ::fork();
  if (writer < 0) {
    (void)::close(ends[0]);
    (void)::close(ends[1]);
    return {};
  }
  if (writer == 0) {
    (void)::close(ends[0]);
    // Ends by SIGPIPE once the reader has what it wants.
    for (size_t done = 0; done < file.size();) {
      ssize_t wrote = ::write(ends[1], file.data() + done, file.size() - done);
      if (wrote <= 0) break;
      done += static_cast<size_t>(wrote);
    }
    ::_exit(0);
  }
  (void)::close(ends[1]);
  std::string name = "/dev/fd/" + std::to_string(ends[0]);
  CapturedRun run = report([&](RealModeMemory* memory) {
    platform::hosted::ImageSource source;
    return platform::hosted::open_image_file(name.c_str(), &source) &&
           open_memory_image("core", source, memory);
  });
  (void)::close(ends[0]);
  int status;
  (void)::waitpid(writer, &status, 0);
  return run;
}

TEST(ElfCoreImage, ReadsThroughAPipeAsFromAFile) {
  // The way dumps are made, the memory real mode reaches comes first in the
  // file, and the file runs on far past it: here 2 MiB of memory from 0.
  TestMemory raw(viewer_test::IMAGE_SIZE);
  install_driver(raw);
  std::vector<uint8_t> memory_bytes = raw.bytes;
  memory_bytes.resize(0x200000);
  ElfCore big;
  big.segments.push_back({0, memory_bytes.size(), memory_bytes});
  // A file of exactly as many bytes as a pipe's are kept, whose range is
  // said to run one byte past its end: the pipe's end is seen there.
  ElfCore exact;
  exact.segments.push_back({0, 0x20000, std::vector<uint8_t>(LIMIT - 64 - 56, 0)});
  std::vector<uint8_t> one_past = exact.build();
  ASSERT_EQ(one_past.size(), LIMIT);
  put_le(one_past, 64 + 32, LIMIT - 64 - 56 + 1, 8);  // p_filesz
  put_le(one_past, 64 + 40, LIMIT, 8);                // p_memsz
  struct PipeCase {
    const char* name;
    std::vector<uint8_t> file;
    std::string output;
    int status;
  };
  const PipeCase cases[] = {
      {"2 MiB of memory", big.build(), report_text(raw), 0},
      {"range one byte past the end", one_past,
       "Can't read memory image core: memory range outside the file\n", 1},
  };
  for (const PipeCase& c : cases) {
    CapturedRun run = report_through_pipe(c.file);
    EXPECT_EQ(run.output, c.output) << c.name;
    EXPECT_EQ(run.status, c.status) << c.name;
  }
}

// ---- What is read, and reads that come back short -----------------------------

// A source that serves `bytes` and then, up to `size`, the byte 0x99;
// records each read, and gives nothing from the `fail_at`th read on.
struct WatchedSource {
  std::vector<uint8_t> bytes;
  uint64_t size;
  size_t fail_at = 0;  // counting from 1; 0 for never
  std::vector<std::pair<uint64_t, size_t>> reads;

  static size_t read_at(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
    auto* self = static_cast<WatchedSource*>(source.context);
    self->reads.emplace_back(offset, count);
    if (self->fail_at != 0 && self->reads.size() >= self->fail_at) return count / 2;
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i)
      out[i] = offset + i < self->bytes.size() ? self->bytes[offset + i] : 0x99;
    return count;
  }
  ImageSource source() { return {this, read_at, size}; }
  uint64_t bytes_read() const {
    uint64_t total = 0;
    for (const auto& r : reads) total += r.second;
    return total;
  }
};

TEST(MemoryImage, ADumpOfAGuestOfGibibytesCostsOnlyThePagesTheRunReads) {
  TestMemory raw(viewer_test::IMAGE_SIZE);
  install_driver(raw);
  // 4 GiB of guest RAM from address 0; the file holds what the test put
  // there, then bytes of 0x99 (which nothing in the run reads).
  ElfCore core;
  core.segments.push_back({0, 0x100000000, {}});
  WatchedSource watched{core.build(), 0, 0, {}};
  uint64_t data_at = watched.bytes.size();
  put_le(watched.bytes, 64 + 32, 0x100000000, 8);  // p_filesz
  watched.bytes.insert(watched.bytes.end(), raw.bytes.begin(), raw.bytes.end());
  watched.size = data_at + 0x100000000;
  CapturedRun run = report(
      [&](RealModeMemory* memory) { return open_memory_image("core", watched.source(), memory); });
  EXPECT_EQ(run.output, report_text(raw));
  // The headers (under 256 bytes), the vector table's page, and the page
  // of the driver's blocks.
  EXPECT_LE(watched.bytes_read(), 256 + 2 * 4096u);
  for (const auto& r : watched.reads) EXPECT_LE(r.first + r.second, watched.size);
}

TEST(MemoryImage, AShortReadDuringTheRunEndsItWithTheImageMessage) {
  // A raw image: the vector table's page, then the driver's first page
  // (signature, route table), then the statistics block on a page of its
  // own further on. The read of the third page comes back short.
  TestMemory raw(viewer_test::IMAGE_SIZE);
  raw.install_driver(0x60, HANDLER);
  raw.put_route_block(HANDLER.plus(0x20), 0, 0);
  raw.put_stats_block(HANDLER.plus(0x1800), {});
  WatchedSource watched{raw.bytes, raw.bytes.size(), 0, {}};
  struct ShortCase {
    size_t fail_at;
    std::string output;
  };
  const ShortCase cases[] = {
      {1, "Can't read memory image raw.img\n"},  // the first bytes, to tell the kind
      {2, "Can't read memory image raw.img\n"},  // the vector table
      {4,
       "RTE found at 1000: 120\n"
       "Max route entries: 0\n"
       "RTE end at 1000:   0\n"
       "Ether              Net          Node               Gate               Type Age\n"
       "Can't read memory image raw.img\n"},
  };
  for (const ShortCase& c : cases) {
    watched.fail_at = c.fail_at;
    watched.reads.clear();
    CapturedRun run = report([&](RealModeMemory* memory) {
      return open_memory_image("raw.img", watched.source(), memory);
    });
    EXPECT_EQ(run.output, c.output) << c.fail_at;
    EXPECT_EQ(run.status, 1) << c.fail_at;
    EXPECT_EQ(watched.reads.size(), c.fail_at) << "nothing is read after the short read";
  }
}

TEST(MemoryImage, ARawImageReadsFFFromItsSizeOnAndIsNeverReadThere) {
  // 0x1234 bytes, cut inside the second page: the page is read up to the
  // size and not a byte further.
  TestMemory raw(0x1234, 0x11);
  WatchedSource watched{raw.bytes, raw.bytes.size(), 0, {}};
  RealModeMemory memory;
  ASSERT_TRUE(open_memory_image("raw.img", watched.source(), &memory));
  EXPECT_EQ(memory.read_byte({0x0123, 0x0003}), 0x11);
  EXPECT_EQ(memory.read_byte({0x0123, 0x0004}), 0xFF);
  EXPECT_EQ(memory.read_byte({0x0200, 0x0000}), 0xFF);
  for (const auto& r : watched.reads) EXPECT_LE(r.first + r.second, 0x1234u);
}

}  // namespace
