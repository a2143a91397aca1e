//===-- system.cc - standard streams and process end on Linux -------------===//
#include "platform/system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/hosted/interrupted.h"

namespace platform {
namespace {

// The program's name in the message of a lost standard output.
const char* program_name = "";

// See check_standard_output.
bool output_checked = false;

// Ends the run whose report could not be written out, saying why unless
// the reader has gone. errno is the failed write's.
[[noreturn]] void end_with_lost_output() {
  if (errno != EPIPE) err("%s: can't write standard output: %s\n", program_name, ::strerror(errno));
  end_process(1);
}

}  // namespace

void start_program(const char* name) {
  program_name = name;
  // A closed standard descriptor would be the number the next open takes,
  // and messages meant for the console would go into that file. open takes
  // the lowest free number, so each closed one is filled in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != fd) ::_Exit(1);  // nowhere to say it: standard error may be the closed one
  }
  // A reader that has gone makes a write fail with EPIPE, which the
  // program reports through its status, rather than killing it.
  ::signal(SIGPIPE, SIG_IGN);
}

void check_standard_output(bool checked) { output_checked = checked; }

void write_stream(Stream stream, const char* bytes, size_t count) {
  int fd = stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO;
  while (count > 0) {
    ssize_t written = hosted::retry_interrupted([&] { return ::write(fd, bytes, count); });
    if (written <= 0) {
      if (stream != Stream::output || !output_checked) return;  // unchecked: not reported
      if (written == 0) errno = EIO;                            // no progress and no reason given
      end_with_lost_output();
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void end_process(int status) { ::exit(status & 0xFF); }

}  // namespace platform
