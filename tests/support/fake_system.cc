//===-- fake_system.cc - platform/system.h for test programs --------------===//
#include <cstdio>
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
  std::FILE* file = stream == Stream::output ? stdout : stderr;
  std::fwrite(bytes, 1, count, file);
  std::fflush(file);
}

void end_process(int status) {
  // A test process goes on after the run: standard output is unbuffered
  // again, since the buffer the run gave it is the run's.
  buffer_standard_output(nullptr, 0);
  if (fake_platform::exit_hook != nullptr) fake_platform::exit_hook(status);
  std::exit(status & 0xFF);
}

}  // namespace platform
