//===-- format_to_buffer.cc - the formatter into a caller's buffer ---------===//
#include "tests/support/format_to_buffer.h"

#include <stdarg.h>

#include "platform/format.h"

namespace test_support {
namespace {

// Counts every byte, but stores one only while a slot is left for the NUL. With size 4, bytes land
// in slots 0 to 2, and used keeps counting past them.
struct BufferTarget {
  char* buffer;
  size_t size;
  size_t used;
};

void write_to_buffer(void* context, const char* bytes, size_t count) {
  auto* target = static_cast<BufferTarget*>(context);
  for (size_t i = 0; i < count; ++i) {
    if (target->used + 1 < target->size) target->buffer[target->used] = bytes[i];
    ++target->used;
  }
}

}  // namespace

size_t format_to_buffer(char* buffer, size_t size, const char* format, ...) {
  BufferTarget target{buffer, size, 0};
  platform::Sink sink{write_to_buffer, &target};
  va_list args;
  va_start(args, format);
  platform::vformat(sink, format, args);
  va_end(args);
  // The NUL goes right after the stored text, or at size - 1 when the text was cut; a size of 0
  // writes nothing.
  if (size > 0) buffer[target.used < size ? target.used : size - 1] = '\0';
  return target.used;
}

}  // namespace test_support
