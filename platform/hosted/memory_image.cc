//===-- memory_image.cc - a memory image read from a file on Unix ---------===//
#include "platform/hosted/memory_image.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/limits.h"

namespace platform {
namespace {

// Where the run's image is loaded: a run reads one image.
uint8_t loaded_image[MEMORY_IMAGE_LIMIT];

}  // namespace

bool load_memory_image(const char* name, RealModeMemory* memory) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file is mapped rather than read: a run looks at the vector table and
  // the driver's segment, some pages of an image of over a megabyte, and only
  // the pages it looks at are ever read.
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    uint32_t mapped_size = status.st_size < MEMORY_IMAGE_LIMIT
                               ? static_cast<uint32_t>(status.st_size)
                               : MEMORY_IMAGE_LIMIT;
    void* mapped =
        mapped_size == 0 ? MAP_FAILED : ::mmap(nullptr, mapped_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped_size == 0 || mapped != MAP_FAILED) {
      (void)::close(fd);  // the mapping stays
      const auto* bytes = mapped_size == 0 ? nullptr : static_cast<const uint8_t*>(mapped);
      *memory = RealModeMemory(bytes, mapped_size);
      return true;  // the mapping lasts as long as the process
    }
  }
  // Anything else (a pipe, a device) is read as it comes.
  uint32_t size = 0;
  bool ok = true;
  while (size < MEMORY_IMAGE_LIMIT) {
    ssize_t got = ::read(fd, loaded_image + size, MEMORY_IMAGE_LIMIT - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<uint32_t>(got);
  }
  // Only read: nothing to lose if closing fails.
  (void)::close(fd);
  if (ok) *memory = RealModeMemory(loaded_image, size);
  return ok;
}

}  // namespace platform
