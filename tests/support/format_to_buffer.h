//===-- format_to_buffer.h - the formatter into a caller's buffer ----------===//
#ifndef TESTS_SUPPORT_FORMAT_TO_BUFFER_H
#define TESTS_SUPPORT_FORMAT_TO_BUFFER_H

#include <stddef.h>

namespace test_support {

/// platform::vformat into `buffer`, like snprintf: writes at most size - 1
/// bytes and a NUL (when size > 0); returns the length the whole text would
/// have. No printf format attribute: 'l' means 32 bits here, unlike the C
/// library's.
size_t format_to_buffer(char* buffer, size_t size, const char* format, ...);

}  // namespace test_support

#endif
