//===-- console.cc - formatted output on the standard streams -------------===//
#include "platform/console.h"

#include <stdarg.h>

#include "platform/format.h"
#include "platform/limits.h"
#include "platform/system.h"

namespace platform {
namespace {

// Standard output's own buffer, when the program gave it one.
struct OutputBuffer {
  char* storage = nullptr;
  size_t size = 0;
  size_t used = 0;
};

OutputBuffer output_buffer;

void flush_output() {
  if (output_buffer.used == 0) return;
  write_stream(Stream::output, output_buffer.storage, output_buffer.used);
  output_buffer.used = 0;
}

void write_output(void*, const char* bytes, size_t count) {
  if (output_buffer.storage == nullptr) {
    write_stream(Stream::output, bytes, count);
    return;
  }
  // A byte at a time: the smallest code, and the buffer still goes out
  // exactly when it is full.
  for (size_t i = 0; i < count; ++i) {
    output_buffer.storage[output_buffer.used++] = bytes[i];
    if (output_buffer.used == output_buffer.size) flush_output();
  }
}

void write_error(void*, const char* bytes, size_t count) {
  write_stream(Stream::error, bytes, count);
}

// An unbuffered message goes out whole: gather it first, in pieces of
// ERROR_CHUNK_SIZE, so that a line is one write rather than one per directive.
struct ErrorGather {
  size_t used = 0;  // first: the DOS build reaches it with a short offset
  char bytes[ERROR_CHUNK_SIZE];
};

void gather_error(void* context, const char* bytes, size_t count) {
  auto* gather = static_cast<ErrorGather*>(context);
  for (size_t i = 0; i < count; ++i) {
    if (gather->used == ERROR_CHUNK_SIZE) {
      write_error(nullptr, gather->bytes, gather->used);
      gather->used = 0;
    }
    gather->bytes[gather->used++] = bytes[i];
  }
}

}  // namespace

void out(const char* format, ...) {
  Sink sink{write_output, nullptr};
  va_list args;
  va_start(args, format);
  vformat(sink, format, args);
  va_end(args);
}

void err(const char* format, ...) {
  ErrorGather gather;
  Sink sink{gather_error, &gather};
  va_list args;
  va_start(args, format);
  vformat(sink, format, args);
  va_end(args);
  write_error(nullptr, gather.bytes, gather.used);
}

void buffer_standard_output(char* storage, size_t size) {
  flush_output();
  output_buffer.storage = size > 0 ? storage : nullptr;
  output_buffer.size = size;
  output_buffer.used = 0;
}

void exit_program(int status) {
  flush_output();
  // Unbuffered from here on: a test process goes on after the run.
  output_buffer.storage = nullptr;
  end_process(status);
}

}  // namespace platform
