//===-- unix_calls_posix.cc - the file layer's calls, POSIX.1-2008 --------===//
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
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

int make_unique_file(char* pattern) {
  // mkstemp has no flags: close-on-exec follows at once. The program starts
  // no other program, so nothing can inherit the descriptor in between.
  int fd = ::mkstemp(pattern);
  if (fd >= 0 && ::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    ::close(fd);
    ::unlink(pattern);
    return -1;
  }
  return fd;
}

}  // namespace platform::hosted
