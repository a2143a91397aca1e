//===-- system.cc - standard streams and process end on DOS ---------------===//
#include "platform/system.h"

#include "platform/console.h"
#include "platform/dos/int21.h"
#include "platform/standard_options.h"

namespace platform {
namespace {

constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;

// The handle whose failed writes end the program: standard output's while
// it is checked, else 0, standard input's, which is never written. A word,
// as the handle is: the comparison then takes one instruction.
uint16_t checked_handle = 0;

// One write request (int 21h 40h) on the stream's handle. A count of 0
// would truncate a file that the stream is redirected to, so it is never
// sent.
[[gnu::noinline]] void write_request(Stream stream, const char* bytes, size_t count) {
  if (count == 0) return;
  // The standard handles are numbered in the order of the streams.
  static_assert(static_cast<int>(Stream::error) - static_cast<int>(Stream::output) ==
                STDERR_HANDLE - STDOUT_HANDLE);
  auto handle = static_cast<uint16_t>(STDOUT_HANDLE + static_cast<int>(stream));
  // A full disk takes fewer bytes than given (AX < CX) with carry clear;
  // DOS has no reason to give, so the status alone tells: on the checked
  // handle the program ends there with status 1 (4C01h). DOS gives back
  // nothing in CX, so it still holds the count to compare. In asm, so that
  // nothing has to be kept across the call.
  uint16_t ax = 0x4000;
  asm volatile(DOS_INT21_LOADING_AX
               "\n\t"
               "jc 1f\n\t"
               "cmpw %%cx, %%ax\n\t"
               "je 2f\n"
               "1:\tcmpw %[checked], %%bx\n\t"
               "jne 2f\n\t"
               "movw $0x4C01, %%ax\n\t"
               "int $0x21\n"
               "2:"
               : "=a"(ax)
               : [function] "g"(ax), "b"(handle), "c"(static_cast<uint16_t>(count)),
                 "d"(dos::near_offset(bytes)), [checked] "m"(checked_handle)
               : "cc", "memory");
}

}  // namespace

// Nothing to ready: DOS keeps the standard handles open, and has no pipes
// whose reader could go away.
void start_program(const char*) {}

void check_standard_output(bool checked) { checked_handle = checked ? STDOUT_HANDLE : 0; }

void write_stream(Stream stream, const char* bytes, size_t count) {
  // DOS text streams end lines with CR LF: write each run of bytes up to a
  // line feed as it stands, then the pair in place of the "\n".
  const char* run = bytes;  // where the bytes not yet written start
  const char* end = bytes + count;
  for (const char* c = bytes; c != end; ++c) {
    if (*c != '\n') continue;
    write_request(stream, run, static_cast<size_t>(c - run));
    write_request(stream, "\r\n", 2);
    run = c + 1;
  }
  write_request(stream, run, static_cast<size_t>(end - run));
}

void end_process(int status) {
  // 4Ch closes the open files; DOS keeps the low 8 bits of the status. AH
  // is set inside, as crt0 does: fewer bytes than GCC's 32-bit move of AX.
  auto al = static_cast<uint8_t>(status);
  asm volatile("movb $0x4C, %%ah\n\tint $0x21" : "+a"(al));  // AH changes too
  __builtin_unreachable();
}

// DOS has no "--" options: such an argument stays a name for the program.
bool answer_standard_option(int, char* const*, const ProgramHelp&) { return false; }

}  // namespace platform
