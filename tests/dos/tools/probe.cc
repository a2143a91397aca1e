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
//===----------------------------------------------------------------------===//
#include <stddef.h>
#include <stdint.h>

#include "tests/dos/tools/dos_calls.h"

using namespace dos_tool;

int main(int argc, char** argv) {
  char tail[128];
  command_tail(tail);
  write_text(1, "[");
  write_text(1, tail);
  write_text(1, "]\r\n");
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
