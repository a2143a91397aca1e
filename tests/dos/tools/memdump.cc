//===-- memdump.cc - MEMDUMP.COM: the machine's memory into a file --------===//
//
// MEMDUMP file
//
// Writes the first 110000h bytes of memory (1 MiB and the 64 KiB above it
// that FFFF:0010 to FFFF:FFFF reach) to `file`, as the host viewer reads a
// memory image. Real mode addresses no byte above FFFF:FFFF (10FFEFh): the
// last 16 bytes of the file are zeros. Failures print one line and end with
// status 1.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

namespace {

constexpr uint32_t IMAGE_SIZE = 0x110000;
constexpr uint32_t TOP_SEGMENT_START = 0xFFFF0;  // physical FFFF:0000
constexpr uint32_t ADDRESSABLE_END = 0x10FFF0;   // just past FFFF:FFFF
constexpr uint16_t CHUNK = 0x8000;

[[noreturn]] void fail(const char* message, const char* detail = "") {
  fail_with("MEMDUMP", message, detail, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: MEMDUMP file");
  int32_t file = create_file(argv[1]);
  if (file < 0) fail("can't create ", argv[1]);
  uint16_t handle = static_cast<uint16_t>(file);

  uint32_t physical = 0;
  while (physical < ADDRESSABLE_END) {
    // Below 1 MiB every chunk starts at offset 0 of its own segment; above,
    // all of them lie in segment FFFFh.
    uint16_t segment = static_cast<uint16_t>(physical < TOP_SEGMENT_START ? physical >> 4 : 0xFFFF);
    uint16_t offset = static_cast<uint16_t>(physical - static_cast<uint32_t>(segment) * 16);
    uint32_t room = 0x10000 - static_cast<uint32_t>(offset);
    uint32_t left = ADDRESSABLE_END - physical;
    uint16_t count = static_cast<uint16_t>(left < CHUNK && left < room ? left
                                           : room < CHUNK              ? room
                                                                       : CHUNK);
    if (write_far(handle, segment, offset, count) != count) fail("can't write ", argv[1]);
    physical += count;
  }
  char zeros[IMAGE_SIZE - ADDRESSABLE_END] = {};
  if (!write_handle(handle, zeros, sizeof zeros)) fail("can't write ", argv[1]);
  close_handle(handle);
  return 0;
}
