//===-- probe.cc - PROBE.COM: a program of known behaviour for CAPTURE ----===//
//
// PROBE [status | loop]
//
// Writes its command tail between brackets on standard output, then "o1",
// "e1", "o2" and "e2", each a line of its own, to standard output and
// standard error in turn. Then it ends with `status` (decimal, 0 when
// none), or with "loop" never ends. The DOS suite runs it under CAPTURE to
// show that the streams, their order, the tail and the exit code arrive
// as the program gave them, and that the watchdog ends a program that hangs.
//
// It also shows that crt0 clears the bss: each run fills a bss array before
// it ends, and the next run, loaded at the same address over the bytes left
// behind, writes "bss not cleared" after the tail unless it finds zeros.
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

namespace {

// Volatile: the fill before the end is for the next run, not for this one.
volatile uint8_t leftover[64];

bool leftover_cleared() {
  for (size_t i = 0; i < sizeof leftover; ++i)
    if (leftover[i] != 0) return false;
  return true;
}

void leave_leftover() {
  for (size_t i = 0; i < sizeof leftover; ++i) leftover[i] = 0xA5;
}

}  // namespace

int main(int argc, char** argv) {
  char tail[128];
  command_tail(tail);
  write_text(1, "[");
  write_text(1, tail);
  write_text(1, "]\r\n");
  if (!leftover_cleared()) write_text(1, "bss not cleared\r\n");
  leave_leftover();
  write_text(1, "o1\r\n");
  write_text(2, "e1\r\n");
  write_text(1, "o2\r\n");
  write_text(2, "e2\r\n");
  const char* first = argc > 1 ? argv[1] : "0";
  if (first[0] == 'l') {
    for (;;) asm volatile("" ::: "memory");
  }
  uint32_t status = 0;
  for (; *first >= '0' && *first <= '9'; ++first)
    status = status * 10 + static_cast<uint32_t>(*first - '0');
  return static_cast<int>(status & 0xFF);
}
