//===-- runbin.cc - RUNBIN.COM: a BIN image run at a given segment --------===//
//
// RUNBIN segment file
//
// Loads `file` (its first 64 KiB) at segment:0000 (the segment in
// hexadecimal) and calls it there with a far call; the image returns with
// RETF and RUNBIN ends with status 0. The segment and the 64 KiB after it
// must lie within RUNBIN's memory block, above its own image: a BIN image
// fixed up for that segment then runs where it was meant to. Failures print
// "RUNBIN: ..." on standard output and end with status 2.
//===----------------------------------------------------------------------===//
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

namespace {

constexpr uint16_t SEGMENT_PARAGRAPHS = 0x1000;
constexpr uint16_t READ_PIECE = 0x8000;

[[noreturn]] void fail(const char* message, const char* detail = "") {
  fail_with("RUNBIN", message, detail, 2);
}

bool parse_hex(const char* text, uint16_t& value) {
  uint32_t result = 0;
  int digits = 0;
  for (; *text != '\0'; ++text, ++digits) {
    char c = *text;
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
      digit = static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    else
      return false;
    result = result << 4 | digit;
  }
  value = static_cast<uint16_t>(result);
  return digits >= 1 && digits <= 4;
}

// The far call's target, offset then segment.
uint16_t entry[2];

}  // namespace

int main(int argc, char** argv) {
  uint16_t segment;
  if (argc != 3 || !parse_hex(argv[1], segment)) fail("usage: RUNBIN segment file");
  uint16_t psp = own_segment();
  uint32_t block_end = peek_word(psp, 2);
  if (segment < psp + image_paragraphs() || uint32_t{segment} + SEGMENT_PARAGRAPHS > block_end)
    fail("segment not free in RUNBIN's memory: ", argv[1]);

  int32_t handle = open_file(argv[2], 0);
  if (handle < 0) fail("cannot open ", argv[2]);
  for (uint32_t loaded = 0; loaded < 0x10000;) {
    int32_t count =
        read_far(static_cast<uint16_t>(handle), static_cast<uint16_t>(segment + loaded / 16),
                 static_cast<uint16_t>(loaded % 16), READ_PIECE);
    if (count < 0) fail("cannot read ", argv[2]);
    if (count == 0) break;
    loaded += static_cast<uint32_t>(count);
  }
  close_handle(static_cast<uint16_t>(handle));

  entry[0] = 0;
  entry[1] = segment;
  // The image keeps DS and the stack as it found them; everything else may
  // change.
  uint32_t target = reinterpret_cast<uintptr_t>(entry);
  asm volatile("pushl %%ebp\n\tlcallw *(%%ebx)\n\tpopl %%ebp"
               : "+b"(target)
               :
               : "eax", "ecx", "edx", "esi", "edi", "memory", "cc");
  return 0;
}
