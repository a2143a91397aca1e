//===-- system.cc - standard streams and process end on DOS ---------------===//
#include "platform/system.h"

#include "platform/code_size.h"
#include "platform/console.h"
#include "platform/dos/int21.h"

namespace platform {
namespace {

constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;

// The handle whose failed writes end the program: standard output's while
// it is checked, else 0, standard input's, which is never written. A word,
// as the handle is: the comparison then takes one instruction.
uint16_t checked_handle = 0;

// One write request on the stream's handle. A count of 0 would truncate a
// file that the stream is redirected to, so it is never sent. Out of line,
// for size.
SIZE_NOINLINE void write_request(Stream stream, const char* bytes, size_t count) {
  if (count == 0) return;
  // The standard handles are numbered in the order of the streams.
  static_assert(static_cast<int>(Stream::error) - static_cast<int>(Stream::output) ==
                STDERR_HANDLE - STDOUT_HANDLE);
  auto handle = static_cast<uint16_t>(STDOUT_HANDLE + static_cast<int>(stream));
  // DOS has no reason to give for a short write: on the checked handle the
  // status alone tells. Other failures are not reported.
  dos::write_or_end(handle, bytes, static_cast<uint16_t>(count), checked_handle);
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

// DOS keeps the low 8 bits of the status, and closes the open files.
void end_process(int status) { dos::end(static_cast<uint8_t>(status)); }

}  // namespace platform
