//===-- viewer_fuzz.cc - rteview's whole report over any memory -----------===//
//
// The input is an interrupt number, a handler's address, a fill byte, and
// bytes laid down from the handler's offset on in its segment. The report
// must be exactly what the plain model below prints, read nothing but the
// vector table and the handler's 64 KiB segment (all other memory is
// poisoned for the address sanitizer), and end within 65536 route entries.
//
// An input that starts with the ELF magic is instead a whole memory image
// file, read through the image reader as rteview reads a file, for the
// driver at interrupt 60h. No read may reach past the file's end, and the
// run ends with one of two outcomes: the image refused in one line, or the
// model's report on the memory that the file's PT_LOAD headers describe.
//===----------------------------------------------------------------------===//
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/hosted/memory_image.h"
#include "platform/real_mode_memory.h"
#include "tests/fuzz/check.h"
#include "tests/fuzz/printed.h"
#include "tests/support/fake_platform.h"
#include "viewer/rteview.h"

namespace {

// All that real-mode addresses reach: 1 MiB and the 64 KiB above it.
constexpr size_t MEMORY_SIZE = 0x110000;
constexpr size_t VECTOR_TABLE_SIZE = 1024;
constexpr size_t SEGMENT_SIZE = 65536;
// Entries the listing can print at most: one per offset of the segment.
constexpr size_t ENTRY_LINES_MAX = 65536;

alignas(64) uint8_t memory[MEMORY_SIZE];

// The model reads the same bytes, wrapping within the segment by itself.
struct Model {
  uint16_t segment;

  uint8_t byte(uint32_t offset) const { return memory[uint32_t{segment} * 16 + (offset & 0xFFFF)]; }
  uint16_t word(uint32_t offset) const {
    return static_cast<uint16_t>(byte(offset) | byte(offset + 1) << 8);
  }
  uint32_t dword(uint32_t offset) const { return word(offset) | uint32_t{word(offset + 2)} << 16; }
  bool signature_at(uint32_t offset, const char* text) const {
    size_t length = strlen(text);
    for (size_t i = 0; i < length; ++i)
      if (byte(offset + static_cast<uint32_t>(i)) != static_cast<uint8_t>(text[i])) return false;
    return byte(offset + static_cast<uint32_t>(length)) == 0;
  }
  // The first of the 10000 offsets from `from` where the block stands: the
  // window and the bytes that a match at its end reads, laid out straight.
  bool find(uint16_t from, const char* text, uint16_t* found) const {
    constexpr size_t WINDOW = 10000;
    size_t length = strlen(text) + 1;  // the NUL too
    static uint8_t window[WINDOW + 16];
    for (uint32_t k = 0; k < WINDOW + length - 1; ++k) window[k] = byte(from + k);
    const void* match = memmem(window, WINDOW + length - 1, text, length);
    if (match == nullptr) return false;
    *found = static_cast<uint16_t>(from + (static_cast<const uint8_t*>(match) - window));
    return true;
  }
};

// An entry's line as "%02x:..:%02x  %02x:..  ..  %2x  %u\n" prints it, by
// hand: the listing can be 65535 lines long.
void append_entry(std::string& text, const Model& m, uint32_t p) {
  static const char HEX[] = "0123456789abcdef";
  // Fields of 6, 4, 6 and 6 bytes, two blanks after each.
  static const uint32_t FIELD_ENDS[] = {5, 9, 15, 21};
  char line[96];
  size_t n = 0;
  for (uint32_t i = 0, field = 0; i < 22; ++i) {
    uint8_t b = m.byte(p + i);
    line[n++] = HEX[b >> 4];
    line[n++] = HEX[b & 15];
    if (i == FIELD_ENDS[field]) {
      line[n++] = ' ';
      line[n++] = ' ';
      ++field;
    } else {
      line[n++] = ':';
    }
  }
  uint8_t type = m.byte(p + 22);
  line[n++] = type < 16 ? ' ' : HEX[type >> 4];
  line[n++] = HEX[type & 15];
  line[n++] = ' ';
  line[n++] = ' ';
  n += static_cast<size_t>(snprintf(line + n, sizeof line - n, "%u\n", unsigned{m.word(p + 23)}));
  text.append(line, n);
}

// The report and the exit status, with the C library's printf.
int model_report(uint8_t interrupt, std::string& text) {
  uint16_t offset = static_cast<uint16_t>(memory[4 * interrupt] | memory[4 * interrupt + 1] << 8);
  uint16_t segment =
      static_cast<uint16_t>(memory[4 * interrupt + 2] | memory[4 * interrupt + 3] << 8);
  Model m{segment};
  if (!m.signature_at(offset + 3u, "PKT DRVR")) {
    text += printed("No signature at %#x\n", unsigned{interrupt});
    return 1;
  }

  uint16_t block;
  bool table_found = m.find(offset, "RTE_TABL", &block);
  if (!table_found) {
    text += "RTE not found\n";
  } else {
    text += printed("RTE found at %4x:%4x\n", unsigned{segment}, unsigned{block});
    int slots = static_cast<int8_t>(m.byte(block + 9u));
    text += printed("Max route entries: %d\n", slots);
    uint32_t table = (block + 10u) & 0xFFFF;
    uint16_t end = m.word(static_cast<uint32_t>(static_cast<int32_t>(table) + 25 * slots));
    text += printed("RTE end at %4x:%4x\n", unsigned{segment}, unsigned{end});
    text += "Ether              Net          Node               Gate               Type Age\n";
    size_t entries = 0;
    for (uint32_t p = table; p < end; p = (p + 25) & 0xFFFF) {
      CHECK(++entries <= ENTRY_LINES_MAX);
      append_entry(text, m, p);
    }
  }

  uint16_t stats;
  if (!m.find(offset, "IPXSTAT", &stats)) {
    text += "STATS not found\n";
    return 1;
  }
  text += printed("STATS found at %04x:%04x\n", unsigned{segment}, unsigned{stats});
  text += "IPX stats.\n";
  text += printed("queue full: %u\n", m.dword(stats + 8u));
  text += printed("route drops: %u\n", m.dword(stats + 12u));
  text += printed("send cache misses: %u\n", m.dword(stats + 16u));
  text += printed("receive cache misses: %u\n", m.dword(stats + 20u));
  uint32_t loops = m.dword(stats + 24u);
  uint32_t lookups = m.dword(stats + 28u);
  text += printed("total route lookups: %u, loops: %u, (%f loops/lookup)\n", lookups, loops,
                  static_cast<double>(loops) / static_cast<double>(lookups == 0 ? 1 : lookups));
  return table_found ? 0 : 1;
}

// What the report should print; the run's output is held against it as it
// comes. Kept from run to run, so that its storage is reused.
std::string expected;
size_t printed_bytes = 0;
size_t printed_lines = 0;

void capture(platform::Stream stream, const char* bytes, size_t count) {
  CHECK(stream == platform::Stream::output);  // the viewer has no other
  // A count of 0 writes nothing, and may come with no bytes at all.
  bool same = count <= expected.size() - printed_bytes &&
              (count == 0 || memcmp(expected.data() + printed_bytes, bytes, count) == 0);
  if (!same)
    fprintf(stderr, "--- expected from byte %zu:\n%.200s\n--- got:\n%.*s\n", printed_bytes,
            expected.c_str() + printed_bytes, static_cast<int>(count < 200 ? count : 200), bytes);
  CHECK(same);
  printed_bytes += count;
  for (size_t i = 0; i < count; ++i) printed_lines += bytes[i] == '\n';
  // The lines before and after the entries are few: a listing that runs on
  // is caught here rather than by the fuzzer's timeout.
  CHECK(printed_lines <= ENTRY_LINES_MAX + 16);
}

uint8_t at(const uint8_t* data, size_t size, size_t i) { return i < size ? data[i] : 0; }

// ---- Whole image files ---------------------------------------------------

std::string collected;

void collect(platform::Stream stream, const char* bytes, size_t count) {
  CHECK(stream == platform::Stream::output);
  collected.append(bytes, count);
}

// The file, in a block of the heap of its exact size: a read past its end
// shows twice, here and to the address sanitizer.
size_t read_checked(const platform::hosted::ImageSource& source, uint64_t offset, void* buffer,
                    size_t count) {
  CHECK(offset <= source.size && count <= source.size - offset);
  memcpy(buffer, static_cast<const uint8_t*>(source.context) + offset, count);
  return count;
}

uint64_t field(const std::vector<uint8_t>& file, uint64_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i > 0; --i) value = value << 8 | file[at + i - 1];
  return value;
}

// The memory of a file that the reader took, straight from its PT_LOAD
// headers: every range's bytes, zeros past its file bytes, FF elsewhere.
// The reader has checked that the headers and ranges lie in the file and
// that ranges below MEMORY_SIZE do not overlap, so the order does not matter.
void model_memory(const std::vector<uint8_t>& file) {
  memset(memory, 0xFF, sizeof memory);
  bool elf64 = file[4] == 2;
  size_t width = elf64 ? 8 : 4;
  uint64_t table = field(file, elf64 ? 32 : 28, width);
  size_t entry = elf64 ? 56 : 32;
  uint64_t count = field(file, elf64 ? 56 : 44, 2);
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t h = table + i * entry;
    if (field(file, h, 4) != 1) continue;
    uint64_t offset = field(file, h + (elf64 ? 8 : 4), width);
    uint64_t physical = field(file, h + (elf64 ? 24 : 12), width);
    uint64_t file_size = field(file, h + (elf64 ? 32 : 16), width);
    uint64_t memory_size = field(file, h + (elf64 ? 40 : 20), width);
    for (uint64_t k = 0; k < memory_size && physical + k < MEMORY_SIZE; ++k)
      memory[physical + k] = k < file_size ? file[offset + k] : 0;
  }
}

void fuzz_image_file(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> file;
  file.assign(data, data + size);
  file.shrink_to_fit();
  platform::hosted::ImageSource source{file.data(), read_checked, file.size()};

  collected.clear();
  fake_platform::capture_console(collect);
  platform::RealModeMemory view;
  bool opened = platform::hosted::open_memory_image("dump.elf", source, &view);
  int status = opened ? viewer::report_driver(view, 0x60) : 1;
  fake_platform::capture_console(nullptr);

  if (!opened) {
    const std::string start = "Can't read memory image dump.elf: ";
    CHECK(collected.compare(0, start.size(), start) == 0);
    CHECK(collected.find('\n') == collected.size() - 1);
    return;
  }
  ASAN_UNPOISON_MEMORY_REGION(memory, sizeof memory);
  model_memory(file);
  expected.clear();
  int expected_status = model_report(0x60, expected);
  CHECK_TEXT(collected, expected);
  CHECK(status == expected_status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 4 && memcmp(data,
                          "\x7f"
                          "ELF",
                          4) == 0) {
    fuzz_image_file(data, size);
    return 0;
  }
  uint8_t interrupt = at(data, size, 0);
  uint16_t offset = static_cast<uint16_t>(at(data, size, 1) | at(data, size, 2) << 8);
  uint16_t segment = static_cast<uint16_t>(at(data, size, 3) | at(data, size, 4) << 8);
  uint8_t fill = at(data, size, 5);
  constexpr size_t PAYLOAD = 6;

  // Only the vector table and the handler's segment may be read.
  size_t base = size_t{segment} * 16;
  ASAN_POISON_MEMORY_REGION(memory, sizeof memory);
  ASAN_UNPOISON_MEMORY_REGION(memory, VECTOR_TABLE_SIZE);
  ASAN_UNPOISON_MEMORY_REGION(memory + base, SEGMENT_SIZE);
  memset(memory, fill, VECTOR_TABLE_SIZE);
  memset(memory + base, fill, SEGMENT_SIZE);
  for (size_t i = PAYLOAD; i < size && i - PAYLOAD < SEGMENT_SIZE; ++i)
    memory[base + static_cast<uint16_t>(offset + (i - PAYLOAD))] = data[i];
  // The vector last: with the handler in segment 0 it wins over the payload.
  uint8_t vector[4] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
                       static_cast<uint8_t>(segment), static_cast<uint8_t>(segment >> 8)};
  memcpy(memory + 4 * interrupt, vector, sizeof vector);

  expected.clear();
  int expected_status = model_report(interrupt, expected);

  printed_bytes = 0;
  printed_lines = 0;
  fake_platform::capture_console(capture);
  // Standard output gathered as rteview gathers it, in a block of the
  // heap of its exact size, so that a write past it shows.
  static std::vector<char> gathered(512);
  platform::buffer_standard_output(gathered.data(), gathered.size());
  int status = viewer::report_driver(platform::RealModeMemory(memory, sizeof memory), interrupt);
  platform::buffer_standard_output(nullptr, 0);  // writes out the rest
  fake_platform::capture_console(nullptr);

  CHECK(status == expected_status);
  CHECK(printed_bytes == expected.size());
  return 0;
}
