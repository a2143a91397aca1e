//===-- fakepkt.cc - FAKEPKT.COM: a stand-in for a resident packet driver -===//
//
// FAKEPKT I       stays resident, keeping one whole 64 KiB segment S (the
//                 first paragraph after its own image) filled with zeros,
//                 and prints "FAKEPKT resident at segment SSSS".
// FAKEPKT L file  loads a driver into S: the file holds the interrupt
//                 number (16 bits, little-endian), the handler's offset
//                 (16 bits) and then the 65536 bytes of S. The vector is
//                 pointed at S:offset; the vector hooked by the load before
//                 is put back first.
// FAKEPKT U       puts back the vector that the last load hooked.
//
// The driver never runs: the viewer only reads its memory, so S holds
// whatever bytes a test wants, the signature at offset + 3 included. Many
// tests share one installation: each loads its own segment and vector.
// The resident copy is found through a record in the BIOS's intra-
// application communication area (0040:00F0), which nothing else here uses.
// Failures print one line and end with status 1.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

namespace {

// The record at 0040:00F0: "FPKT", S, the hooked vector's number (NONE when
// none) and the vector it replaced (offset, then segment).
constexpr uint16_t RECORD_SEGMENT = 0x0040;
constexpr uint16_t RECORD_OFFSET = 0x00F0;
constexpr char RECORD_MAGIC[] = "FPKT";
constexpr uint16_t FIELD_SEGMENT = 4;
constexpr uint16_t FIELD_HOOKED = 6;
constexpr uint16_t FIELD_OLD_OFFSET = 8;
constexpr uint16_t FIELD_OLD_SEGMENT = 10;
constexpr uint16_t NONE = 0xFFFF;

constexpr uint16_t SEGMENT_PARAGRAPHS = 0x1000;  // 64 KiB
constexpr uint16_t LOAD_CHUNK = 0x4000;

uint16_t record_word(uint16_t field) {
  return peek_word(RECORD_SEGMENT, static_cast<uint16_t>(RECORD_OFFSET + field));
}

void set_record_word(uint16_t field, uint16_t value) {
  poke_word(RECORD_SEGMENT, static_cast<uint16_t>(RECORD_OFFSET + field), value);
}

bool installed() {
  for (uint16_t i = 0; i < 4; ++i)
    if (peek_byte(RECORD_SEGMENT, static_cast<uint16_t>(RECORD_OFFSET + i)) !=
        static_cast<uint8_t>(RECORD_MAGIC[i]))
      return false;
  return true;
}

[[noreturn]] void fail(const char* message, const char* detail = "") {
  fail_with("FAKEPKT", message, detail, 1);
}

/// Puts back the vector that the last load replaced.
void unhook() {
  uint16_t hooked = record_word(FIELD_HOOKED);
  if (hooked == NONE) return;
  set_vector(static_cast<uint8_t>(hooked), record_word(FIELD_OLD_SEGMENT),
             record_word(FIELD_OLD_OFFSET));
  set_record_word(FIELD_HOOKED, NONE);
}

[[noreturn]] void install() {
  if (installed()) fail("already resident");
  uint16_t psp = own_segment();
  uint16_t segment = static_cast<uint16_t>(psp + image_paragraphs());
  uint16_t memory_top = peek_word(psp, 2);
  if (static_cast<uint32_t>(segment) + SEGMENT_PARAGRAPHS > memory_top) fail("not enough memory");
  uint16_t offset = 0;
  do {
    poke_byte(segment, offset, 0);
  } while (++offset != 0);

  for (uint16_t i = 0; i < 4; ++i)
    poke_byte(RECORD_SEGMENT, static_cast<uint16_t>(RECORD_OFFSET + i),
              static_cast<uint8_t>(RECORD_MAGIC[i]));
  set_record_word(FIELD_SEGMENT, segment);
  set_record_word(FIELD_HOOKED, NONE);

  char hex[5];
  write_text(1, "FAKEPKT resident at segment ");
  write_text(1, hex4(segment, hex));
  write_text(1, "\r\n");

  // The environment is not needed while resident.
  free_block(peek_word(psp, 0x2C));
  poke_word(psp, 0x2C, 0);
  stay_resident(static_cast<uint16_t>(segment + SEGMENT_PARAGRAPHS - psp));
}

[[noreturn]] void load(const char* name) {
  if (!installed()) fail("not resident");
  uint16_t segment = record_word(FIELD_SEGMENT);
  int32_t file = open_file(name, 0);
  if (file < 0) fail("can't open ", name);
  uint16_t handle = static_cast<uint16_t>(file);

  uint8_t header[4];
  DosRegisters r{0x3F00, handle, sizeof header, near_offset(header)};
  if (!call_dos(r) || r.ax != sizeof header) fail("short file ", name);
  uint16_t number = static_cast<uint16_t>(header[0] | header[1] << 8);
  uint16_t handler = static_cast<uint16_t>(header[2] | header[3] << 8);
  if (number > 0xFF) fail("interrupt number above FFh in ", name);

  uint32_t loaded = 0;
  while (loaded < 0x10000) {
    int32_t got = read_far(handle, segment, static_cast<uint16_t>(loaded), LOAD_CHUNK);
    if (got != LOAD_CHUNK) fail("short file ", name);
    loaded += LOAD_CHUNK;
  }
  uint8_t extra;
  DosRegisters more{0x3F00, handle, 1, near_offset(&extra)};
  if (!call_dos(more) || more.ax != 0) fail("file too long ", name);
  close_handle(handle);

  unhook();
  uint32_t old_vector = get_vector(static_cast<uint8_t>(number));
  set_record_word(FIELD_OLD_OFFSET, static_cast<uint16_t>(old_vector));
  set_record_word(FIELD_OLD_SEGMENT, static_cast<uint16_t>(old_vector >> 16));
  set_record_word(FIELD_HOOKED, number);
  set_vector(static_cast<uint8_t>(number), segment, handler);
  exit_with(0);
}

}  // namespace

int main(int argc, char** argv) {
  char command = argc > 1 ? argv[1][0] : '\0';
  if (command >= 'a' && command <= 'z') command = static_cast<char>(command - 32);
  if (command == 'I' && argc == 2) install();
  if (command == 'L' && argc == 3) load(argv[2]);
  if (command == 'U' && argc == 2) {
    if (!installed()) fail("not resident");
    unhook();
    return 0;
  }
  fail("usage: FAKEPKT I | L file | U");
}
