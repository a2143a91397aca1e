//===-- real_mode_memory.h - read-only view of real-mode memory -----------===//
#ifndef PLATFORM_REAL_MODE_MEMORY_H
#define PLATFORM_REAL_MODE_MEMORY_H

#include <stdint.h>

namespace platform {

/// The pages of an image that the platform loads as they are first read
/// (the host's image files); its own.
class ImagePages;

/// A segment and an offset; offset arithmetic wraps within the segment.
struct RealModeAddress {
  uint16_t segment;
  uint16_t offset;

  /// The address `distance` bytes further on, in the same segment.
  RealModeAddress plus(uint16_t distance) const {
    return {segment, static_cast<uint16_t>(offset + distance)};
  }
};

/// Real-mode memory: the running machine's own where the platform can read
/// it (DOS), else an image of it (the host). Multi-byte values are
/// little-endian and wrap within their segment.
class RealModeMemory {
 public:
  /// The machine's own memory; on the host, where there is none, an empty
  /// image.
  RealModeMemory() = default;

  /// An image: byte n stands at physical address n, and every byte past the
  /// `size` of the image reads as 0xFF. The image is read in place, so it
  /// must outlive the view. DOS reads its own memory and ignores the image.
  RealModeMemory(const uint8_t* image, uint32_t size) : image_(image), image_size_(size) {}

  /// An image whose bytes `pages` puts at `image` as they are first read.
  RealModeMemory(const uint8_t* image, uint32_t size, ImagePages* pages)
      : image_(image), image_size_(size), pages_(pages) {}

  /// The operations each platform supplies.
  uint8_t read_byte(RealModeAddress address) const;

  /// The scan: how far from `from` the first of the `count` offsets from
  /// there (wrapping within the segment) stands where `signature` and a NUL
  /// byte stand; `count` when at none. Each offset's first byte is tested
  /// before anything else, and the offsets are tried in order.
  uint16_t scan_for_signature(RealModeAddress from, uint16_t count, const char* signature) const;

  uint16_t read_word(RealModeAddress address) const;
  uint32_t read_dword(RealModeAddress address) const;

  /// True when the bytes at `address` are `signature` (a NUL-terminated text)
  /// followed by a NUL byte. Stops at the first byte that differs.
  bool has_signature_at(RealModeAddress address, const char* signature) const;

 private:
  const uint8_t* image_ = nullptr;
  uint32_t image_size_ = 0;
  ImagePages* pages_ = nullptr;
};

/// Makes real-mode memory readable for the run and sets `*memory` to it. On
/// DOS it is the machine's own and nothing is needed. On the host it is the
/// memory image named by the first of `extra_arguments` (those after the
/// interrupt number); there a missing or unreadable image prints its message
/// and gives false.
[[nodiscard]] bool open_real_mode_memory(int extra_count, char* const* extra_arguments,
                                         RealModeMemory* memory);

}  // namespace platform

#endif
