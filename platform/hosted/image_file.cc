//===-- image_file.cc - a memory image's file, by positioned reads --------===//
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hosted/interrupted.h"
#include "platform/hosted/memory_image.h"

namespace platform::hosted {
namespace {

// A pipe or a device, read as it comes.
int64_t read_descriptor(void* stream, void* buffer, size_t count) {
  int fd = static_cast<int>(reinterpret_cast<intptr_t>(stream));
  return retry_interrupted([&] { return ::read(fd, buffer, count); });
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
  bool ok =
      take_stream(read_descriptor, reinterpret_cast<void*>(static_cast<intptr_t>(fd)), source);
  // Only read: nothing to lose if closing fails.
  (void)::close(fd);
  return ok;
}

}  // namespace platform::hosted
