//===-- fake_system.cc - platform/system.h for test programs --------------===//
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/console.h"
#include "platform/system.h"
#include "tests/support/fake_platform.h"

namespace fake_platform {
namespace {

ConsoleCapture console_capture = nullptr;
ExitHook exit_hook = nullptr;

}  // namespace

void capture_console(ConsoleCapture capture) { console_capture = capture; }

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

}  // namespace fake_platform

namespace platform {

void write_stream(Stream stream, const char* bytes, size_t count) {
  if (fake_platform::console_capture != nullptr) {
    fake_platform::console_capture(stream, bytes, count);
    return;
  }
  // Uncaptured output stays visible in the test's own output.
  int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void end_process(int status) {
  // A test process goes on after the run: standard output is unbuffered
  // again, since the buffer the run gave it is the run's.
  buffer_standard_output(nullptr, 0);
  if (fake_platform::exit_hook != nullptr) fake_platform::exit_hook(status);
  std::exit(status & 0xFF);
}

}  // namespace platform
