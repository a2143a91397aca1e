//===-- memdump.cc - MEMDUMP.COM: the machine's memory into a file --------===//
//
// MEMDUMP file
//
// Writes the first 110000h bytes of the running machine's memory (1 MiB and
// the 64 KiB above it that FFFF:0010 to FFFF:FFFF reach) to `file`: the
// memory image that rteview reads on Linux. Real mode reaches no byte above
// FFFF:FFFF (10FFEFh), so the file's last 16 bytes are zeros. The file takes
// its name only once it is complete; a failure prints one line on standard
// error and ends with status 1.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/real_mode_memory.h"

namespace {

constexpr uint32_t IMAGE_SIZE = 0x110000;
// Physical 100000h is FFFF:0010: from there on every byte lies in segment
// FFFFh, whose offsets end at 10FFEFh.
constexpr uint32_t ONE_MIB = 0x100000;
constexpr uint32_t TOP_SEGMENT_START = 0xFFFF0;
constexpr uint16_t CHUNK = 4096;

// The bytes of one chunk on their way to the file: the platform writes from
// the program's own segment only.
uint8_t chunk[CHUNK];

[[noreturn]] void fail(const char* message, const char* name) {
  platform::err(message, name);
  platform::exit_program(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) fail("usage: MEMDUMP file%s\n", "");
  const char* name = argv[1];
  // Before the file is made: a critical error at its creation (a
  // write-protected floppy) then fails the creation rather than asking the
  // user Abort, Retry or Fail.
  platform::clean_up_on_interruption();
  platform::FileHandle output = platform::create_output(name);
  if (output == platform::NO_FILE) fail("MEMDUMP: can't create %s\n", name);

  platform::RealModeMemory memory;
  for (uint32_t start = 0; start < IMAGE_SIZE; start += CHUNK) {
    // Below 1 MiB a chunk starts at offset 0 of its own segment; above, it
    // lies in segment FFFFh, and the last one runs past that segment's end.
    platform::RealModeAddress from{static_cast<uint16_t>(start >> 4), 0};
    uint32_t reachable = CHUNK;
    if (start >= ONE_MIB) {
      from = {0xFFFF, static_cast<uint16_t>(start - TOP_SEGMENT_START)};
      uint32_t room = 0x10000 - from.offset;
      if (room < reachable) reachable = room;
    }
    for (uint16_t i = 0; i < CHUNK; ++i) {
      chunk[i] = i < reachable ? memory.read_byte(from.plus(i)) : 0;
    }
    if (platform::write_file(output, chunk, CHUNK) != CHUNK) {
      platform::discard_output(output);
      fail("MEMDUMP: can't write %s\n", name);
    }
  }
  if (!platform::commit_output(output)) fail("MEMDUMP: can't write %s\n", name);
  platform::out("Memory 0-10FFFFh written to %s\n", name);
  platform::exit_program(0);
}
