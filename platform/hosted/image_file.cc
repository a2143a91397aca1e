//===-- image_file.cc - a memory image's file, by positioned reads --------===//
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hosted/interrupted.h"
#include "platform/hosted/memory_image.h"

namespace platform::hosted {
namespace {

// A file that is not a regular one (a pipe, a device) is read once, as it
// comes, up to all that real-mode addresses reach: `streamed_size` bytes.
uint8_t streamed_image[MEMORY_IMAGE_LIMIT];
uint32_t streamed_size;

// The stream's bytes that were kept; a read past them comes back short.
size_t read_streamed(const ImageSource&, uint64_t offset, void* buffer, size_t count) {
  if (offset >= streamed_size) return 0;
  if (count > streamed_size - offset) count = static_cast<size_t>(streamed_size - offset);
  ::memcpy(buffer, streamed_image + offset, count);
  return count;
}

size_t read_file_at(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(source.context));
  size_t done = 0;
  while (done < count) {
    ssize_t got = retry_interrupted([&] {
      return ::pread(fd, static_cast<uint8_t*>(buffer) + done, count - done,
                     static_cast<off_t>(offset + done));
    });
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
    ssize_t got = retry_interrupted(
        [&] { return ::read(fd, streamed_image + size, MEMORY_IMAGE_LIMIT - size); });
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<uint32_t>(got);
  }
  // A stream that goes on past the bytes kept is as long as a file can be:
  // an ELF core's ranges may lie anywhere in it, and the ones real mode
  // reaches lie near its start in the dumps that are made. A read past the
  // bytes kept comes back short, the image-read failure.
  uint64_t stream_size = size;
  if (ok && size == MEMORY_IMAGE_LIMIT) {
    uint8_t more;
    if (retry_interrupted([&] { return ::read(fd, &more, 1); }) != 0) stream_size = UINT64_MAX;
  }
  // Only read: nothing to lose if closing fails.
  (void)::close(fd);
  streamed_size = size;
  if (ok) *source = {nullptr, read_streamed, stream_size};
  return ok;
}

}  // namespace platform::hosted
