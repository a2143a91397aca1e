//===-- files.cc - binary files through DOS's own services ----------------===//
#include "platform/files.h"

#include "platform/dos/int21.h"

namespace platform {
namespace {

// A single read or write moves at most this much: CX is 16 bits wide, and
// no buffer of the program's one segment comes near it.
constexpr size_t LARGEST_TRANSFER = 0x8000;

// A canonical name of int 21h 60h: a full path of at most 128 bytes.
constexpr size_t CANONICAL_NAME_SIZE = 128;

FileHandle handle_from(const dos::DosRegisters& r, bool ok) {
  return ok ? static_cast<FileHandle>(r.ax) : NO_FILE;
}

uint16_t handle_of(FileHandle file) { return static_cast<uint16_t>(file); }

// Int 21h 60h: the canonical form DOS gives `name` (drive, full path, upper
// case). False when DOS refuses the name (bad drive or path), and on DOS 2,
// which lacks the function: it returns without an error and writes nothing,
// so an empty result counts as none.
bool canonical_name(const char* name, char* canonical) {
  bool carry;
  uint16_t ax = 0x6000;
  canonical[0] = '\0';
  asm volatile("int $0x21"
               : "=@ccc"(carry), "+a"(ax)
               : "S"(dos::near_offset(name)), "D"(dos::near_offset(canonical))
               : "memory");
  return !carry && canonical[0] != '\0';
}

bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

}  // namespace

FileHandle open_for_reading(const char* name) {
  dos::DosRegisters r{0x3D00, 0, 0, dos::near_offset(name)};
  if (!dos::call_dos(r)) return NO_FILE;
  auto file = static_cast<FileHandle>(r.ax);
  // DOS opens a device by its name whatever the extension (CON.EXE is the
  // keyboard, AUX.EXE the serial port); a read would wait on it. Only a
  // file on a disk is one to read.
  if (!is_regular_file(file)) {
    close_file(file);
    return NO_FILE;
  }
  return file;
}

FileHandle create_for_writing(const char* name) {
  dos::DosRegisters r{0x3C00, 0, 0, dos::near_offset(name)};  // CX 0: normal
  bool ok = dos::call_dos(r);
  return handle_from(r, ok);
}

size_t read_file(FileHandle file, void* buffer, size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    size_t piece = count - done < LARGEST_TRANSFER ? count - done : LARGEST_TRANSFER;
    dos::DosRegisters r{0x3F00, handle_of(file), static_cast<uint16_t>(piece),
                        dos::near_offset(bytes + done)};
    if (!dos::call_dos(r) || r.ax == 0) break;  // error, or end of file
    done += r.ax;
  }
  return done;
}

size_t write_file(FileHandle file, const void* buffer, size_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  // The loop never asks for 0 bytes: on DOS that truncates the file.
  while (done < count) {
    size_t piece = count - done < LARGEST_TRANSFER ? count - done : LARGEST_TRANSFER;
    dos::DosRegisters r{0x4000, handle_of(file), static_cast<uint16_t>(piece),
                        dos::near_offset(bytes + done)};
    if (!dos::call_dos(r)) break;
    done += r.ax;
    if (r.ax < piece) break;  // disk full: DOS takes fewer and reports no error
  }
  return done;
}

bool seek_file(FileHandle file, uint32_t offset) {
  dos::DosRegisters r{0x4200, handle_of(file), static_cast<uint16_t>(offset >> 16),
                      static_cast<uint16_t>(offset)};
  return dos::call_dos(r);
}

// Out of line, as is_regular_file: each is called from several places, and
// inlined copies of an int 21h call cost more bytes than the calls.
[[gnu::noinline]] bool close_file(FileHandle file) {
  dos::DosRegisters r{0x3E00, handle_of(file), 0, 0};
  return dos::call_dos(r);
}

bool delete_file(const char* name) {
  dos::DosRegisters r{0x4100, 0, 0, dos::near_offset(name)};
  return dos::call_dos(r);
}

[[gnu::noinline]] bool is_regular_file(FileHandle file) {
  // IOCTL 4400h: bit 7 of the device information marks a device (CON, NUL,
  // a printer) rather than a file on a disk.
  dos::DosRegisters r{0x4400, handle_of(file), 0, 0};
  return dos::call_dos(r) && (r.dx & 0x80) == 0;
}

bool is_same_file(FileHandle, const char* name, const char* other_name) {
  // DOS has no file identity to ask for; two names mean one file when DOS
  // makes the same canonical name of both. Where it makes none (DOS 2 lacks
  // the function; a name it refuses), the names as given are all there is
  // to compare: that still stops "tarvo prog.bin" from truncating its input.
  static char first[CANONICAL_NAME_SIZE];
  static char second[CANONICAL_NAME_SIZE];
  if (!canonical_name(name, first) || !canonical_name(other_name, second))
    return same_text(name, other_name);
  return same_text(first, second);
}

}  // namespace platform
