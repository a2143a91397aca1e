//===-- image_file.cc - a memory image's file, by positioned reads --------===//
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/hosted/memory_image.h"

namespace platform::hosted {
namespace {

// A file that is not a regular one (a pipe, a device) is read once, as it
// comes, up to all that real-mode addresses reach.
uint8_t streamed_image[MEMORY_IMAGE_LIMIT];

size_t read_file_at(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(source.context));
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, static_cast<uint8_t*>(buffer) + done, count - done,
                          static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace

bool open_image_file(const char* name, ImageSource* source) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    // Open for the whole run: its pages are read as the run needs them.
    *source = {reinterpret_cast<void*>(static_cast<intptr_t>(fd)), read_file_at,
               static_cast<uint64_t>(status.st_size)};
    return true;
  }
  uint32_t size = 0;
  bool ok = true;
  while (size < MEMORY_IMAGE_LIMIT) {
    ssize_t got = ::read(fd, streamed_image + size, MEMORY_IMAGE_LIMIT - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<uint32_t>(got);
  }
  // Only read: nothing to lose if closing fails.
  (void)::close(fd);
  if (ok) *source = memory_source(streamed_image, size);
  return ok;
}

}  // namespace platform::hosted
