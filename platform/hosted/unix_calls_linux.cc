//===-- unix_calls_linux.cc - the file layer's calls, on Linux ------------===//
#include <dirent.h>  // getdents64, dirent64
#include <sys/types.h>
#include <unistd.h>

#include "platform/hosted/unix_calls.h"

namespace platform::hosted {

void for_each_entry(int directory, void (*visit)(void*, const char*), void* context) {
  // The entries are read straight into a buffer on the stack: opendir would
  // set up the heap for its own, at a cost larger than a whole name lookup.
  alignas(dirent64) char entries[4096];
  for (ssize_t filled; (filled = ::getdents64(directory, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < filled;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      visit(context, entry->d_name);
    }
  }
  ::close(directory);
}

}  // namespace platform::hosted
