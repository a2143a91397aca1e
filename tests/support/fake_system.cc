//===-- fake_system.cc - platform/system.h for test programs --------------===//
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/system.h"
#include "tests/support/fake_platform.h"

namespace fake_platform {
namespace {

ConsoleCapture console_capture = nullptr;
ExitHook exit_hook = nullptr;
size_t output_room = SIZE_MAX;
bool output_checked = false;

}  // namespace

void capture_console(ConsoleCapture capture) { console_capture = capture; }

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

void limit_standard_output(size_t room) { output_room = room; }

}  // namespace fake_platform

namespace platform {

void start_program(const char*) {}

void check_standard_output(bool checked) { fake_platform::output_checked = checked; }

void write_stream(Stream stream, const char* bytes, size_t count) {
  bool short_write = false;
  if (stream == Stream::output && count > fake_platform::output_room) {
    count = fake_platform::output_room;
    short_write = true;
  }
  if (stream == Stream::output && fake_platform::output_room != SIZE_MAX)
    fake_platform::output_room -= count;
  if (fake_platform::console_capture != nullptr) {
    fake_platform::console_capture(stream, bytes, count);
  } else {
    // Uncaptured output stays visible in the test's own output (through
    // stdio, which Windows has too).
    std::FILE* file = stream == Stream::output ? stdout : stderr;
    std::fwrite(bytes, 1, count, file);
    std::fflush(file);
  }
  if (short_write && fake_platform::output_checked) {
    const char* report = fake_platform::LOST_OUTPUT_REPORT;
    write_stream(Stream::error, report, std::strlen(report));
    end_process(1);
  }
}

void end_process(int status) {
  // A test process goes on after the run: standard output is unchecked,
  // unlimited and unbuffered again, since the buffer the run gave it is the
  // run's.
  check_standard_output(false);
  fake_platform::output_room = SIZE_MAX;
  buffer_standard_output(nullptr, 0);
  if (fake_platform::exit_hook != nullptr) fake_platform::exit_hook(status);
  std::exit(status & 0xFF);
}

}  // namespace platform
