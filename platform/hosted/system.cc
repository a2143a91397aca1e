//===-- system.cc - standard streams and process end on Linux -------------===//
#include "platform/system.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/hosted/interrupted.h"

namespace platform {

void write_stream(Stream stream, const char* bytes, size_t count) {
  int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  while (count > 0) {
    ssize_t written = hosted::retry_interrupted([&] { return ::write(fd, bytes, count); });
    if (written <= 0) return;  // console errors are not reported
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void end_process(int status) { std::exit(status & 0xFF); }

}  // namespace platform
