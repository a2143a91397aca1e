//===-- unix_calls_posix.cc - the file layer's calls, POSIX.1-2008 --------===//
#include <dirent.h>
#include <unistd.h>

#include "platform/hosted/unix_calls.h"

namespace platform::hosted {

void for_each_entry(int directory, void (*visit)(void*, const char*), void* context) {
  DIR* stream = ::fdopendir(directory);
  if (stream == nullptr) {
    ::close(directory);
    return;
  }
  for (const dirent* entry; (entry = ::readdir(stream)) != nullptr;) visit(context, entry->d_name);
  ::closedir(stream);  // closes `directory` too
}

}  // namespace platform::hosted
