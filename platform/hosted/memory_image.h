//===-- memory_image.h - real-mode memory read from an image file ---------===//
//
// A memory image is a raw copy of physical memory from address 0, or an ELF
// core file whose PT_LOAD program headers say where each range of guest
// physical memory stands in the file. Either way only the pages a run looks
// at are read, with positioned reads: the file may be a dump of a guest of
// many gigabytes.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_HOSTED_MEMORY_IMAGE_H
#define PLATFORM_HOSTED_MEMORY_IMAGE_H

#include <stddef.h>
#include <stdint.h>

#include "platform/limits.h"
#include "platform/real_mode_memory.h"

namespace platform::hosted {

/// Where an image's bytes come from. `read_at` reads `count` bytes at
/// `offset` into `buffer` and gives how many it read: fewer only at an error
/// (nothing asks for bytes at or past `size`). The size is taken once, when
/// the file is opened. This is the seam for the system's file calls
/// (image_file.cc), for files held in memory, and for tests.
struct ImageSource {
  void* context;
  size_t (*read_at)(const ImageSource& source, uint64_t offset, void* buffer, size_t count);
  uint64_t size;
};

/// A source that reads the `size` bytes at `bytes`, which must outlive it.
ImageSource memory_source(const uint8_t* bytes, uint64_t size);

/// Opens the file `name` as a source; false when it cannot be opened or,
/// not being a regular file, read.
[[nodiscard]] bool open_image_file(const char* name, ImageSource* source);

/// Reads a stream's next bytes into `buffer`: how many arrived, at most
/// `count`; 0 at its end, negative on a failure.
using StreamRead = int64_t (*)(void* stream, void* buffer, size_t count);

/// Makes a stream (a pipe, a device) a source: it is read once, as it comes,
/// up to all that real-mode addresses reach (MEMORY_IMAGE_LIMIT bytes), into
/// storage of this file's own. False when a read fails. A run reads one
/// image: a later call replaces the one before.
[[nodiscard]] bool take_stream(StreamRead read, void* stream, ImageSource* source);

/// The most ranges below MEMORY_IMAGE_LIMIT an ELF core may have: QEMU
/// writes one per block of guest RAM, a handful below 1 MiB.
constexpr size_t IMAGE_RANGES_MAX = 32;

/// One range of physical memory: `length` bytes from `physical`, the first
/// `file_bytes` of them at `offset` in the file, the rest zero.
struct ImageRange {
  uint32_t physical;
  uint32_t length;
  uint64_t offset;
  uint32_t file_bytes;
};

/// Where the image puts physical memory below MEMORY_IMAGE_LIMIT. Below
/// `extent` an address no range covers reads as FF; so does every address
/// at or past it.
struct ImageLayout {
  ImageRange ranges[IMAGE_RANGES_MAX];
  size_t count;
  uint32_t extent;
};

/// Why an image cannot be read; `none` when it can.
enum class ImageError : uint8_t {
  none,
  read_failed,  // the file gave fewer bytes than it holds
  truncated_elf_header,
  unknown_elf_class,
  not_little_endian,
  not_core,
  other_machine,
  wrong_header_size,
  too_many_headers,
  headers_outside_file,
  range_outside_file,
  range_larger_in_file,
  too_many_ranges,
  overlapping_ranges,
  kdump_format,
  windows_dump_format,
};

/// The reason printed after the image's name; nullptr for `none` and for
/// `read_failed`, whose message names no reason.
const char* image_error_reason(ImageError error);

/// Reads the layout of the image that `source` holds: an ELF core by its
/// header, else a raw image.
[[nodiscard]] ImageError read_image_layout(const ImageSource& source, ImageLayout* layout);

/// Pages are read whole: a run reads the vector table's page and the
/// seventeen at most that the driver's segment touches.
constexpr uint32_t IMAGE_PAGE_SIZE = 4096;
static_assert(MEMORY_IMAGE_LIMIT % IMAGE_PAGE_SIZE == 0);

/// Fills the IMAGE_PAGE_SIZE bytes of physical memory from `first` (a
/// multiple of IMAGE_PAGE_SIZE) at `page`; false when a read comes back
/// short.
[[nodiscard]] bool load_image_page(const ImageSource& source, const ImageLayout& layout,
                                   uint32_t first, uint8_t* page);

/// Makes `*memory` the image that `source` holds, read page by page as the
/// run needs it, and the name `name` the one its messages give. An image
/// that cannot be read prints its message and gives false; a page that
/// later cannot be read prints the message and ends the run with status 1.
/// A run reads one image: a later call replaces the one before.
[[nodiscard]] bool open_memory_image(const char* name, const ImageSource& source,
                                     RealModeMemory* memory);

}  // namespace platform::hosted

namespace platform {

/// Loads the pages of `pages` that hold the `count` bytes from `physical`,
/// all below the image's extent; a page that cannot be read ends the run.
void need_image_bytes(ImagePages* pages, uint32_t physical, uint32_t count);

}  // namespace platform

#endif
