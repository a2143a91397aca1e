//===-- real_mode_memory.cc - real-mode memory from an image file ---------===//
#include "platform/real_mode_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"
#include "platform/hosted/interrupted.h"
#include "platform/limits.h"

namespace platform {
namespace {

// Where the run's image is loaded: a run reads one image.
uint8_t loaded_image[MEMORY_IMAGE_LIMIT];

// Loads the first MEMORY_IMAGE_LIMIT bytes of the file `name` (fewer if it is
// shorter); false when it cannot be opened or read. The name is the host's:
// the image is no file of the DOS program.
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
    ssize_t got = hosted::retry_interrupted(
        [&] { return ::read(fd, loaded_image + size, MEMORY_IMAGE_LIMIT - size); });
    if (got < 0) ok = false;
    if (got <= 0) break;
    size += static_cast<uint32_t>(got);
  }
  // Only read: nothing to lose if closing fails.
  (void)::close(fd);
  if (ok) *memory = RealModeMemory(loaded_image, size);
  return ok;
}

// Moves `*at` on to the first of the `*count` bytes from it (wrapping within
// the segment) that holds `value`, taking the bytes passed over off `*count`;
// false when none does. The memory is the `image_size` bytes of `image`.
bool find_byte(const uint8_t* image, size_t image_size, RealModeAddress* at, uint16_t* count,
               uint8_t value) {
  // In at most two runs of contiguous bytes: up to the segment's end, then on
  // from its offset 0.
  while (*count > 0) {
    uint32_t run = 0x10000u - at->offset;
    if (run > *count) run = *count;
    size_t physical = static_cast<size_t>(at->segment) * 16 + at->offset;
    size_t in_image = physical < image_size ? image_size - physical : 0;
    if (in_image > run) in_image = run;
    uint32_t skipped = run;
    if (in_image > 0) {
      const uint8_t* start = image + physical;
      const auto* hit = static_cast<const uint8_t*>(std::memchr(start, value, in_image));
      if (hit != nullptr) skipped = static_cast<uint32_t>(hit - start);
    }
    // What lies beyond the image's end reads as FF.
    if (skipped == run && in_image < run && value == 0xFF)
      skipped = static_cast<uint32_t>(in_image);
    *at = at->plus(static_cast<uint16_t>(skipped));
    *count = static_cast<uint16_t>(*count - skipped);
    if (skipped < run) return true;
  }
  return false;
}

}  // namespace

uint8_t RealModeMemory::read_byte(RealModeAddress address) const {
  // No wrap at 1 MiB: FFFF:0010 is physical 100000h, as with the A20 line on.
  uint32_t physical = static_cast<uint32_t>(address.segment) * 16 + address.offset;
  return physical < image_size_ ? image_[physical] : 0xFF;  // unpopulated
}

uint16_t RealModeMemory::scan_for_signature(RealModeAddress from, uint16_t count,
                                            const char* signature) const {
  auto first = static_cast<uint8_t>(signature[0]);
  RealModeAddress at = from;
  for (uint16_t left = count; find_byte(image_, image_size_, &at, &left, first); --left) {
    // Then the rest, NUL included, up to the first byte that differs.
    bool match = true;
    for (uint16_t i = 1; match && signature[i - 1] != '\0'; ++i)
      match = read_byte(at.plus(i)) == static_cast<uint8_t>(signature[i]);
    if (match) return static_cast<uint16_t>(at.offset - from.offset);
    at = at.plus(1);
  }
  return count;
}

bool open_real_mode_memory(int extra_count, char* const* extra_arguments, RealModeMemory* memory) {
  if (extra_count < 1) {
    out("Give memory image\n");
    return false;
  }
  if (!load_memory_image(extra_arguments[0], memory)) {
    out("Can't read memory image %s\n", extra_arguments[0]);
    return false;
  }
  return true;
}

}  // namespace platform
