//===-- file_failure.cc - a failed file request's message, with its reason ===//
#include <string.h>

#include "platform/console.h"
#include "platform/hosted/files.h"

namespace platform::hosted {

void report_with_reason(const char* format, const char* argument, const char* reason) {
  // The reason goes in before the format's line end: the format with its
  // "\n" replaced by ": %s\n". Our formats are short; one that is not
  // goes out as it is.
  char with_reason[256];
  size_t length = ::strlen(format);
  if (reason == nullptr || length == 0 || format[length - 1] != '\n' ||
      length + 5 > sizeof with_reason) {
    err(format, argument);
    return;
  }
  ::memcpy(with_reason, format, length - 1);
  ::memcpy(with_reason + length - 1, ": %s\n", 6);
  err(with_reason, argument, reason);
}

}  // namespace platform::hosted
