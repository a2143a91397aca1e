//===-- system.cc - standard streams and process end on Linux -------------===//
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/hosted/hosted.h"
#include "platform/system.h"

namespace platform {
namespace {

hosted::ConsoleCapture console_capture = nullptr;
hosted::ExitHook exit_hook = nullptr;

}  // namespace

void hosted::capture_console(ConsoleCapture capture) { console_capture = capture; }

void hosted::set_exit_hook(ExitHook hook) { exit_hook = hook; }

void write_stream(Stream stream, const char* bytes, size_t count) {
  if (console_capture != nullptr) {
    console_capture(stream, bytes, count);
    return;
  }
  int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  while (count > 0) {
    ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // console errors are not reported
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void end_process(int status) {
  if (exit_hook != nullptr) exit_hook(status);
  std::exit(status & 0xFF);
}

}  // namespace platform
