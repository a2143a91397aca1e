//===-- console.cc - formatted output on the standard streams -------------===//
#include "platform/console.h"

#include <stdarg.h>

#include "platform/format.h"
#include "platform/limits.h"
#include "platform/system.h"

namespace platform {
namespace {

// Bytes on their way to a standard stream: standard output's own buffer,
// when the program gave it one, and each message on standard error.
// The stream comes first, for size.
struct Gather {
  Stream stream;
  char* storage;
  size_t size;
  size_t used;
};

Gather output_buffer{Stream::output, nullptr, 0, 0};

// The count is taken and cleared before the write rather than after it,
// for size.
void flush(Gather& gather) {
  size_t used = gather.used;
  gather.used = 0;
  write_stream(gather.stream, gather.storage, used);
}

// A byte at a time: the smallest code, and the bytes still go out exactly
// when the storage is full.
void gather_bytes(void* context, const char* bytes, size_t count) {
  auto* gather = static_cast<Gather*>(context);
  for (size_t i = 0; i < count; ++i) {
    gather->storage[gather->used] = bytes[i];
    if (++gather->used == gather->size) flush(*gather);
  }
}

void write_output(void*, const char* bytes, size_t count) {
  if (output_buffer.storage == nullptr)
    write_stream(Stream::output, bytes, count);
  else
    gather_bytes(&output_buffer, bytes, count);
}

// Standard error is unbuffered, but a message goes out whole: it gathers
// in pieces of ERROR_CHUNK_SIZE, so that a line is one write rather than
// one per directive. One message at a time: nothing prints while a message
// is being formatted.
char error_chunk[ERROR_CHUNK_SIZE];
Gather error_message{Stream::error, error_chunk, sizeof error_chunk, 0};

constexpr Sink OUTPUT_SINK{write_output, nullptr};
constexpr Sink ERROR_SINK{gather_bytes, &error_message};

}  // namespace

void out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vformat(OUTPUT_SINK, format, args);
  va_end(args);
}

void err(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vformat(ERROR_SINK, format, args);
  va_end(args);
  flush(error_message);
}

void buffer_standard_output(char* storage, size_t size) {
  flush(output_buffer);
  output_buffer.storage = size > 0 ? storage : nullptr;
  output_buffer.size = size;
}

void exit_program(int status) {
  flush(output_buffer);
  end_process(status);
}

}  // namespace platform
