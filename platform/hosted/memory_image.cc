//===-- memory_image.cc - raw images and ELF core files, page by page -----===//
#include "platform/hosted/memory_image.h"

#include <string.h>

#include "platform/console.h"

namespace platform {

/// The pages of the run's image: each is read from its source the first
/// time any of its bytes is, into its place in `bytes`.
class ImagePages {
 public:
  hosted::ImageSource source;
  hosted::ImageLayout layout;
  const char* name;
  uint8_t bytes[MEMORY_IMAGE_LIMIT];
  bool loaded[MEMORY_IMAGE_LIMIT / hosted::IMAGE_PAGE_SIZE];

  /// Loads the pages that hold the `count` bytes from `physical`, all below
  /// MEMORY_IMAGE_LIMIT. A short read ends the run: the report so far is
  /// written out, then the message.
  void need(uint32_t physical, uint32_t count) {
    uint32_t last = (physical + count - 1) / hosted::IMAGE_PAGE_SIZE;
    for (uint32_t page = physical / hosted::IMAGE_PAGE_SIZE; page <= last; ++page) {
      if (loaded[page]) continue;
      uint32_t first = page * hosted::IMAGE_PAGE_SIZE;
      if (!hosted::load_image_page(source, layout, first, bytes + first)) {
        out("Can't read memory image %s\n", name);
        exit_program(1);
      }
      loaded[page] = true;
    }
  }
};

void need_image_bytes(ImagePages* pages, uint32_t physical, uint32_t count) {
  pages->need(physical, count);
}

namespace hosted {
namespace {

// The run's image: a run reads one.
ImagePages run_pages;

// ---- Reading little-endian fields ----------------------------------------

uint64_t little_endian(const uint8_t* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = width; i > 0; --i) value = value << 8 | bytes[i - 1];
  return value;
}

// ---- ELF core files --------------------------------------------------------

constexpr uint8_t ELF_MAGIC[] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t ELF_CLASS_32 = 1;
constexpr uint8_t ELF_CLASS_64 = 2;
constexpr uint8_t ELF_LITTLE_ENDIAN = 1;
constexpr uint16_t ELF_TYPE_CORE = 4;
constexpr uint16_t ELF_MACHINE_386 = 3;
constexpr uint16_t ELF_MACHINE_X86_64 = 62;
// A program header count that stands for "look in the first section
// header": only files with 65535 headers or more need it.
constexpr uint16_t ELF_EXTENDED_COUNT = 0xFFFF;
constexpr uint32_t ELF_LOAD = 1;

// Where the fields stand in each class.
struct ElfShape {
  size_t header_size;
  size_t header_table_offset;  // e_phoff
  size_t entry_size_offset;    // e_phentsize, then e_phnum
  size_t address_width;
  uint16_t entry_size;
  // In a program header: p_offset, p_paddr, p_filesz, p_memsz.
  size_t offset_at, physical_at, file_size_at, memory_size_at;
};

constexpr ElfShape ELF32{52, 28, 42, 4, 32, 4, 12, 16, 20};
constexpr ElfShape ELF64{64, 32, 54, 8, 56, 8, 24, 32, 40};

// Formats of QEMU's other dump options, told apart by their first 8 bytes.
constexpr char KDUMP_MAGIC[] = "KDUMP   ";
constexpr char WINDOWS_DUMP_MAGIC[] = "PAGEDU64";

bool read_exactly(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
  return source.read_at(source, offset, buffer, count) == count;
}

// Takes the PT_LOAD header `entry` into the layout.
ImageError add_range(const ImageSource& source, const ElfShape& shape, const uint8_t* entry,
                     ImageLayout* layout) {
  if (little_endian(entry, 4) != ELF_LOAD) return ImageError::none;
  size_t width = shape.address_width;
  uint64_t offset = little_endian(entry + shape.offset_at, width);
  uint64_t physical = little_endian(entry + shape.physical_at, width);
  uint64_t file_size = little_endian(entry + shape.file_size_at, width);
  uint64_t memory_size = little_endian(entry + shape.memory_size_at, width);
  if (file_size > memory_size) return ImageError::range_larger_in_file;
  if (file_size > source.size || offset > source.size - file_size)
    return ImageError::range_outside_file;
  if (physical >= MEMORY_IMAGE_LIMIT || memory_size == 0) return ImageError::none;
  // Only what real-mode addresses reach is kept.
  uint32_t room = MEMORY_IMAGE_LIMIT - static_cast<uint32_t>(physical);
  ImageRange range{static_cast<uint32_t>(physical),
                   memory_size < room ? static_cast<uint32_t>(memory_size) : room, offset, 0};
  range.file_bytes = file_size < range.length ? static_cast<uint32_t>(file_size) : range.length;
  for (size_t i = 0; i < layout->count; ++i) {
    const ImageRange& other = layout->ranges[i];
    if (range.physical < other.physical + other.length &&
        other.physical < range.physical + range.length)
      return ImageError::overlapping_ranges;
  }
  if (layout->count == IMAGE_RANGES_MAX) return ImageError::too_many_ranges;
  layout->ranges[layout->count++] = range;
  return ImageError::none;
}

// The layout of an ELF core file, whose first bytes are the ELF magic.
ImageError read_elf_layout(const ImageSource& source, ImageLayout* layout) {
  uint8_t header[64];
  size_t header_read =
      source.size < sizeof header ? static_cast<size_t>(source.size) : sizeof header;
  if (!read_exactly(source, 0, header, header_read)) return ImageError::read_failed;
  if (header_read < 5) return ImageError::truncated_elf_header;
  const ElfShape* shape = header[4] == ELF_CLASS_32   ? &ELF32
                          : header[4] == ELF_CLASS_64 ? &ELF64
                                                      : nullptr;
  if (shape == nullptr) return ImageError::unknown_elf_class;
  if (header_read < shape->header_size) return ImageError::truncated_elf_header;
  if (header[5] != ELF_LITTLE_ENDIAN) return ImageError::not_little_endian;
  if (little_endian(header + 16, 2) != ELF_TYPE_CORE) return ImageError::not_core;
  uint64_t machine = little_endian(header + 18, 2);
  if (machine != ELF_MACHINE_386 && machine != ELF_MACHINE_X86_64) return ImageError::other_machine;
  if (little_endian(header + shape->entry_size_offset, 2) != shape->entry_size)
    return ImageError::wrong_header_size;
  auto entries = static_cast<uint16_t>(little_endian(header + shape->entry_size_offset + 2, 2));
  if (entries == ELF_EXTENDED_COUNT) return ImageError::too_many_headers;
  uint64_t table = little_endian(header + shape->header_table_offset, shape->address_width);
  uint64_t table_size = uint64_t{entries} * shape->entry_size;
  if (table > source.size || table_size > source.size - table)
    return ImageError::headers_outside_file;

  layout->count = 0;
  layout->extent = MEMORY_IMAGE_LIMIT;
  // The headers, some at a time.
  constexpr size_t BATCH = 32;
  uint8_t batch[BATCH * 56];
  for (size_t done = 0; done < entries;) {
    size_t now = entries - done < BATCH ? entries - done : BATCH;
    if (!read_exactly(source, table + done * shape->entry_size, batch, now * shape->entry_size))
      return ImageError::read_failed;
    for (size_t i = 0; i < now; ++i) {
      ImageError error = add_range(source, *shape, batch + i * shape->entry_size, layout);
      if (error != ImageError::none) return error;
    }
    done += now;
  }
  return ImageError::none;
}

size_t read_held(const ImageSource& source, uint64_t offset, void* buffer, size_t count) {
  if (offset >= source.size) return 0;
  if (count > source.size - offset) count = static_cast<size_t>(source.size - offset);
  ::memcpy(buffer, static_cast<const uint8_t*>(source.context) + offset, count);
  return count;
}

// A stream's bytes, as many as real-mode addresses reach; a read past them
// comes back short.
uint8_t streamed_image[MEMORY_IMAGE_LIMIT];
uint32_t streamed_size;

size_t read_streamed(const ImageSource&, uint64_t offset, void* buffer, size_t count) {
  if (offset >= streamed_size) return 0;
  if (count > streamed_size - offset) count = static_cast<size_t>(streamed_size - offset);
  ::memcpy(buffer, streamed_image + offset, count);
  return count;
}

}  // namespace

bool take_stream(StreamRead read, void* stream, ImageSource* source) {
  uint32_t size = 0;
  bool ok = true;
  while (size < MEMORY_IMAGE_LIMIT) {
    int64_t got = read(stream, streamed_image + size, MEMORY_IMAGE_LIMIT - size);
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
    if (read(stream, &more, 1) != 0) stream_size = UINT64_MAX;
  }
  streamed_size = size;
  if (ok) *source = {nullptr, read_streamed, stream_size};
  return ok;
}

ImageSource memory_source(const uint8_t* bytes, uint64_t size) {
  // Read only: the context is not const for the sources that keep state.
  return {const_cast<uint8_t*>(bytes), read_held, size};
}

const char* image_error_reason(ImageError error) {
  static const char* const REASONS[] = {
      nullptr,
      nullptr,
      "truncated ELF header",
      "unknown ELF class",
      "not a little-endian ELF file",
      "ELF file is not a core dump",
      "ELF core dump of another machine than x86",
      "wrong ELF program header size",
      "too many ELF program headers",
      "ELF program headers outside the file",
      "memory range outside the file",
      "memory range longer in the file than in memory",
      "too many memory ranges",
      "overlapping memory ranges; dump without paging (-p)",
      "compressed kdump file; dump without -z, -l or -s",
      "Windows crash dump; dump without -w",
  };
  static_assert(sizeof REASONS / sizeof REASONS[0] ==
                static_cast<size_t>(ImageError::windows_dump_format) + 1);
  return REASONS[static_cast<size_t>(error)];
}

ImageError read_image_layout(const ImageSource& source, ImageLayout* layout) {
  uint8_t magic[8] = {};
  size_t magic_size = source.size < sizeof magic ? static_cast<size_t>(source.size) : sizeof magic;
  if (!read_exactly(source, 0, magic, magic_size)) return ImageError::read_failed;
  if (magic_size == sizeof magic) {
    if (::memcmp(magic, KDUMP_MAGIC, sizeof magic) == 0) return ImageError::kdump_format;
    if (::memcmp(magic, WINDOWS_DUMP_MAGIC, sizeof magic) == 0)
      return ImageError::windows_dump_format;
  }
  if (magic_size >= sizeof ELF_MAGIC && ::memcmp(magic, ELF_MAGIC, sizeof ELF_MAGIC) == 0)
    return read_elf_layout(source, layout);
  // A raw image: byte n at physical address n.
  uint32_t size =
      source.size < MEMORY_IMAGE_LIMIT ? static_cast<uint32_t>(source.size) : MEMORY_IMAGE_LIMIT;
  layout->ranges[0] = {0, size, 0, size};
  layout->count = 1;
  layout->extent = size;
  return ImageError::none;
}

bool load_image_page(const ImageSource& source, const ImageLayout& layout, uint32_t first,
                     uint8_t* page) {
  ::memset(page, 0xFF, IMAGE_PAGE_SIZE);
  uint32_t end = first + IMAGE_PAGE_SIZE;
  for (size_t i = 0; i < layout.count; ++i) {
    const ImageRange& range = layout.ranges[i];
    uint32_t from = range.physical > first ? range.physical : first;
    uint32_t to = range.physical + range.length < end ? range.physical + range.length : end;
    if (from >= to) continue;
    // The range's bytes from the file, then zeros to the range's end.
    uint32_t file_end = range.physical + range.file_bytes;
    uint32_t read_to = file_end < to ? file_end : to;
    if (from < read_to && !read_exactly(source, range.offset + (from - range.physical),
                                        page + (from - first), read_to - from))
      return false;
    if (read_to < from) read_to = from;
    ::memset(page + (read_to - first), 0, to - read_to);
  }
  return true;
}

bool open_memory_image(const char* name, const ImageSource& source, RealModeMemory* memory) {
  ImagePages& pages = run_pages;
  ImageError error = read_image_layout(source, &pages.layout);
  if (error != ImageError::none) {
    if (const char* reason = image_error_reason(error))
      out("Can't read memory image %s: %s\n", name, reason);
    else
      out("Can't read memory image %s\n", name);
    return false;
  }
  pages.source = source;
  pages.name = name;
  ::memset(pages.loaded, 0, sizeof pages.loaded);
  *memory = RealModeMemory(pages.bytes, pages.layout.extent, &pages);
  return true;
}

}  // namespace hosted
}  // namespace platform
