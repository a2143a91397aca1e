//===-- real_mode_memory.cc - real-mode memory from an image file ---------===//
#include "platform/real_mode_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/hosted/hosted.h"

namespace platform {
namespace {

// The program's own copy of a loaded image; tests may point elsewhere.
uint8_t loaded_image[hosted::MEMORY_IMAGE_LIMIT];

const uint8_t* image = nullptr;
size_t image_size = 0;

}  // namespace

bool hosted::load_memory_image(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t size = 0;
  bool ok = true;
  while (size < MEMORY_IMAGE_LIMIT) {
    ssize_t got = ::read(fd, loaded_image + size, MEMORY_IMAGE_LIMIT - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
  }
  ::close(fd);
  if (ok) use_memory_image(loaded_image, size);
  return ok;
}

void hosted::use_memory_image(const uint8_t* bytes, size_t size) {
  image = bytes;
  image_size = size < MEMORY_IMAGE_LIMIT ? size : MEMORY_IMAGE_LIMIT;
}

uint8_t RealModeMemory::read_byte(RealModeAddress address) const {
  // No wrap at 1 MiB: FFFF:0010 is physical 100000h, as with the A20 line on.
  uint32_t physical = static_cast<uint32_t>(address.segment) * 16 + address.offset;
  return physical < image_size ? image[physical] : 0xFF;  // unpopulated
}

}  // namespace platform

namespace platform {

bool open_real_mode_memory(int extra_count, char* const* extra_arguments) {
  if (extra_count < 1) {
    out("Give memory image\n");
    return false;
  }
  if (!hosted::load_memory_image(extra_arguments[0])) {
    out("Can't read memory image %s\n", extra_arguments[0]);
    return false;
  }
  return true;
}

}  // namespace platform
