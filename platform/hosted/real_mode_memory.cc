//===-- real_mode_memory.cc - real-mode memory from an image file ---------===//
#include "platform/real_mode_memory.h"

#include <string.h>

#include "platform/console.h"
#include "platform/hosted/memory_image.h"

namespace platform {

namespace {

// Moves `*at` on to the first of the `*count` bytes from it (wrapping within
// the segment) that holds `value`, taking the bytes passed over off `*count`;
// false when none does. The memory is the `image_size` bytes of `image`,
// whose `pages` load as they are needed.
bool find_byte(const uint8_t* image, size_t image_size, ImagePages* pages, RealModeAddress* at,
               uint16_t* count, uint8_t value) {
  // In runs of contiguous bytes: up to the segment's end (or a page's end,
  // where pages load as needed), then on from its offset 0.
  while (*count > 0) {
    uint32_t run = 0x10000u - at->offset;
    if (run > *count) run = *count;
    size_t physical = static_cast<size_t>(at->segment) * 16 + at->offset;
    size_t in_image = physical < image_size ? image_size - physical : 0;
    if (in_image > run) in_image = run;
    if (in_image > 0 && pages != nullptr) {
      // Page by page, so that a scan loads no page past its match.
      size_t page_left = hosted::IMAGE_PAGE_SIZE - physical % hosted::IMAGE_PAGE_SIZE;
      if (in_image > page_left) in_image = run = static_cast<uint32_t>(page_left);
      need_image_bytes(pages, static_cast<uint32_t>(physical), static_cast<uint32_t>(in_image));
    }
    uint32_t skipped = run;
    if (in_image > 0) {
      const uint8_t* start = image + physical;
      const auto* hit = static_cast<const uint8_t*>(::memchr(start, value, in_image));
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
  if (physical >= image_size_) return 0xFF;  // unpopulated
  if (pages_ != nullptr) need_image_bytes(pages_, physical, 1);
  return image_[physical];
}

uint16_t RealModeMemory::scan_for_signature(RealModeAddress from, uint16_t count,
                                            const char* signature) const {
  auto first = static_cast<uint8_t>(signature[0]);
  RealModeAddress at = from;
  for (uint16_t left = count; find_byte(image_, image_size_, pages_, &at, &left, first); --left) {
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
  const char* name = extra_arguments[0];
  hosted::ImageSource source;
  if (!hosted::open_image_file(name, &source)) {
    out("Can't read memory image %s\n", name);
    return false;
  }
  return hosted::open_memory_image(name, source, memory);
}

}  // namespace platform
