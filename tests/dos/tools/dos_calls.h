//===-- dos_calls.h - the DOS services the test tools call ----------------===//
//
// Thin int 21h wrappers for the DOS test tools (capture, fake packet driver,
// probe, BIN runner), on the primitive call that the DOS programs use
// themselves. They run as COM programs, so CS = DS = ES = SS = the PSP's
// segment and a near pointer is an offset in that segment. Far memory is
// reached through FS, which the compiler never uses; DS is changed only
// inside one asm statement whose operands are all registers.
//===----------------------------------------------------------------------===//
#ifndef TESTS_DOS_TOOLS_DOS_CALLS_H
#define TESTS_DOS_TOOLS_DOS_CALLS_H

#include <stddef.h>
#include <stdint.h>

#include "platform/dos/int21.h"

/// End of the program's image, bss and stack, from the linker script.
extern "C" char __image_end[];

namespace dos_tool {

using DosRegisters = platform::dos::primitive::Registers;
using platform::dos::near_offset;

/// Any DOS function, through the programs' own primitive: AX, BX, CX and DX
/// go in and may all change. True when DOS reports success.
[[gnu::always_inline]] inline bool call_dos(DosRegisters& r) {
  return platform::dos::primitive::call(r);
}

/// Our own segment (the PSP's, for a COM program).
inline uint16_t own_segment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

/// Reads the byte at segment:offset.
inline uint8_t peek_byte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("movw %1, %%fs\n\tmovb %%fs:(%%ebx), %0"
               : "=q"(value)
               : "r"(segment), "b"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}

/// Reads the little-endian word at segment:offset (offset below FFFFh).
inline uint16_t peek_word(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(peek_byte(segment, offset) |
                               peek_byte(segment, static_cast<uint16_t>(offset + 1)) << 8);
}

/// Stores a byte at segment:offset.
inline void poke_byte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%%ebx)"
               :
               : "r"(segment), "b"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}

/// Stores a little-endian word at segment:offset (offset below FFFFh).
inline void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
  poke_byte(segment, offset, static_cast<uint8_t>(value));
  poke_byte(segment, static_cast<uint16_t>(offset + 1), static_cast<uint8_t>(value >> 8));
}

/// Reads (3Fh) or writes (40h) `count` bytes between `handle` and
/// segment:offset, with DS pointing there for the call only; the number of
/// bytes moved, or -1 on an error.
inline int32_t transfer_far(uint8_t function, uint16_t handle, uint16_t segment, uint16_t offset,
                            uint16_t count) {
  uint16_t ax = static_cast<uint16_t>(function << 8);
  bool carry;
  asm volatile("pushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "=@ccc"(carry), "+a"(ax)
               : "b"(handle), "c"(count), "d"(offset), "S"(segment)
               : "memory");
  return carry ? -1 : ax;
}

/// Reads up to `count` bytes from `handle` to segment:offset; the number
/// read, or -1 on an error.
inline int32_t read_far(uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count) {
  return transfer_far(0x3F, handle, segment, offset, count);
}

/// Writes bytes of our own to `handle`; false unless all were written.
inline bool write_handle(uint16_t handle, const void* bytes, size_t count) {
  DosRegisters r{0x4000, handle, static_cast<uint16_t>(count), near_offset(bytes)};
  return call_dos(r) && r.ax == count;
}

/// Writes a NUL-terminated text to `handle`.
inline void write_text(uint16_t handle, const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  write_handle(handle, text, length);
}

/// Creates (or truncates) a file; its handle, or -1.
inline int32_t create_file(const char* name) {
  DosRegisters r{0x3C00, 0, 0, near_offset(name)};
  return call_dos(r) ? r.ax : -1;
}

/// Opens a file; mode 0 reads, 1 writes, 2 does both. Its handle, or -1.
inline int32_t open_file(const char* name, uint8_t mode) {
  DosRegisters r{static_cast<uint16_t>(0x3D00 | mode), 0, 0, near_offset(name)};
  return call_dos(r) ? r.ax : -1;
}

inline void close_handle(uint16_t handle) {
  DosRegisters r{0x3E00, handle, 0, 0};
  call_dos(r);
}

/// A second handle for the same open file; -1 on failure.
inline int32_t duplicate_handle(uint16_t handle) {
  DosRegisters r{0x4500, handle, 0, 0};
  return call_dos(r) ? r.ax : -1;
}

/// Makes `target` refer to what `source` refers to (closing `target` first).
inline bool force_duplicate(uint16_t source, uint16_t target) {
  DosRegisters r{0x4600, source, target, 0};
  return call_dos(r);
}

/// The far pointer in interrupt vector `number`, as segment << 16 | offset.
inline uint32_t get_vector(uint8_t number) {
  uint16_t segment;
  uint16_t offset;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %0\n\tpopw %%es"
               : "=r"(segment), "=b"(offset)
               : "a"(static_cast<uint16_t>(0x3500 | number))
               : "memory");
  return static_cast<uint32_t>(segment) << 16 | offset;
}

/// Points interrupt vector `number` at segment:offset.
inline void set_vector(uint8_t number, uint16_t segment, uint16_t offset) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmovw %%si, %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "d"(offset), "S"(segment)
               : "memory");
}

/// Changes the size of the memory block at `segment` to `paragraphs`.
inline bool resize_block(uint16_t segment, uint16_t paragraphs) {
  uint16_t ax = 0x4A00;
  bool carry;
  asm volatile("pushw %%es\n\tmovw %%si, %%es\n\tint $0x21\n\tpopw %%es"
               : "=@ccc"(carry), "+a"(ax), "+b"(paragraphs)
               : "S"(segment)
               : "memory");
  return !carry;
}

/// Allocates a block of `paragraphs`; its segment, or -1 with the largest
/// block DOS could give in `largest`.
inline int32_t allocate_block(uint16_t paragraphs, uint16_t& largest) {
  DosRegisters r{0x4800, paragraphs, 0, 0};
  if (call_dos(r)) return r.ax;
  largest = r.bx;
  return -1;
}

/// Frees the memory block at `segment`.
inline void free_block(uint16_t segment) {
  uint16_t ax = 0x4900;
  asm volatile("pushw %%es\n\tmovw %%si, %%es\n\tint $0x21\n\tpopw %%es"
               : "+a"(ax)
               : "S"(segment)
               : "memory");
}

/// Ends the program with `status`.
[[noreturn]] inline void exit_with(uint8_t status) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)) : "memory");
  __builtin_unreachable();
}

/// Ends the program and keeps `paragraphs` of memory from the PSP on.
[[noreturn]] inline void stay_resident(uint16_t paragraphs) {
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x3100)), "d"(paragraphs) : "memory");
  __builtin_unreachable();
}

/// Prints "TOOL: message detail" on standard output, where the DOS suite
/// reads it, and ends the program with `status`.
[[noreturn]] inline void fail_with(const char* tool, const char* message, const char* detail,
                                   uint8_t status) {
  write_text(1, tool);
  write_text(1, ": ");
  write_text(1, message);
  write_text(1, detail);
  write_text(1, "\r\n");
  exit_with(status);
}

/// Paragraphs that hold the program from its PSP to the end of its stack.
inline uint16_t image_paragraphs() {
  return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__image_end) + 15) / 16);
}

/// Copies the command tail (PSP:80h: a length byte, the text, CR) into
/// `text` (at least 128 bytes) as a NUL-terminated text; returns its length.
inline size_t command_tail(char* text) {
  uint16_t psp = own_segment();
  size_t length = peek_byte(psp, 0x80);
  if (length > 126) length = 126;
  for (size_t i = 0; i < length; ++i)
    text[i] = static_cast<char>(peek_byte(psp, static_cast<uint16_t>(0x81 + i)));
  text[length] = '\0';
  return length;
}

/// Writes `value` in decimal into `text` (at least 11 bytes); returns `text`.
inline char* decimal(uint32_t value, char* text) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char* end = text;
  while (count > 0) *end++ = digits[--count];
  *end = '\0';
  return text;
}

/// Writes `value` as four upper-case hexadecimal digits into `text` (at
/// least 5 bytes); returns `text`.
inline char* hex4(uint16_t value, char* text) {
  for (int i = 0; i < 4; ++i) {
    unsigned digit = (value >> (12 - 4 * i)) & 0xF;
    text[i] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
  }
  text[4] = '\0';
  return text;
}

}  // namespace dos_tool

#endif
