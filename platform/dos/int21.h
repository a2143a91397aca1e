//===-- int21.h - every DOS service the programs call, one wrapper each ---===//
//
// The only place outside crt0.S where the programs call int 21h. Each
// service is one always-inline wrapper below; four primitives do the
// calls that follow a common pattern, and a service whose registers differ
// has its own asm beside its contract. What each takes and gives
// back:
//
//   wrapper             AH:AL     in                      out (carry clear)
//   ------------------  --------  ----------------------  -------------------
//   set_vector          25h:n     DX handler              -
//   version             30h       -                       AL major, AH minor;
//                                                         BX, CX changed
//   create              3Ch       CX 0, DX name           AX handle
//   open                3Dh:mode  DX name                 AX handle
//   close               3Eh       BX handle               -
//   cut_and_close       40h, 3Eh  BX handle (CX 0 for     -
//                                 40h: a write of 0)
//   transfer (read)     3Fh       BX handle, CX count,    AX bytes moved
//                                 DX bytes
//   transfer (write)    40h       BX handle, CX count,    AX bytes moved
//                                 DX bytes
//   write_or_end        40h, then BX handle, CX count,    AX changed; a short
//                       4Ch:01h   DX bytes                write ends the run
//   remove              41h       DX name                 -
//   seek (from start)   42h:00h   BX handle, CX:DX        DX:AX position
//   exists              43h:00h   DX name                 CX attributes
//   device_information  44h:00h   BX handle               DX information
//   end                 4Ch:code  -                       (never returns)
//   rename              56h       DX old, DI new          -
//   create_new          5Ah       CX 0, DX directory      AX handle, the
//                                                         name after DX's
//   canonical_name      60h       SI name, DI buffer      the name at DI (none
//                                                         on DOS 2)
//
// With the carry set, AX holds DOS's error code. DOS keeps every register
// a function gives nothing back in, so an asm need name as changed only
// AX and what the function gives back; a primitive names what any of its
// functions gives back. A wrong list is a miscompile that no compiler
// warns about: the DOS suite calls every wrapper (each wrapper's comment
// names a case that does).
//
// GCC's code assumes DS = ES = SS and DF = 0 everywhere; DOS leaves all of
// them as they were, so a call needs nothing but the registers it names.
// Near pointers go in as 16-bit offsets into the program's one segment.
// Why the asm loads AX or AH itself: platform/dos/small_code.md.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_DOS_INT21_H
#define PLATFORM_DOS_INT21_H

#include <stdint.h>

namespace platform::dos {

/// A near pointer as DOS takes it in DX, SI or DI. The program runs in one
/// 64 KiB segment, so every address fits.
inline uint16_t near_offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

namespace primitive {

// The asm of an int 21h call that loads AX itself from the operand named
// `function`, mostly a constant: a 16-bit move where GCC would make a
// 32-bit one.
#define DOS_INT21_LOADING_AX "movw %w[function], %%ax\n\tint $0x21"

/// The registers a DOS function takes and gives back.
struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

/// Any function: AX, BX, CX and DX go in and may all change. True when DOS
/// reports success (carry clear); else r.ax holds the error code.
[[gnu::always_inline]] inline bool call(Registers& r) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               : [function] "g"(r.ax)
               : "memory");
  return !carry;
}

/// A function that takes AX and DX (a name, mostly) and gives back AX, and
/// at most CX besides: CX goes in as it happens to be and may change, BX is
/// kept.
[[gnu::always_inline]] inline bool call_with_dx(uint16_t& ax, uint16_t dx) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "d"(dx)
               : "ecx", "memory");
  return !carry;
}

/// A function on an open file that takes AX and the handle in BX and gives
/// back AX and DX: CX goes in as it happens to be and may change.
[[gnu::always_inline]] inline bool call_with_handle(uint16_t& ax, uint16_t handle, uint16_t& dx) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax), "=d"(dx)
               : [function] "g"(ax), "b"(handle)
               : "ecx", "memory");
  return !carry;
}

/// 3Ch or 5Ah: CX 0 (a normal file), DX the name; gives back AX.
[[gnu::always_inline]] inline bool call_create(uint16_t& ax, uint16_t dx) {
  bool carry;
  asm volatile("xorw %%cx, %%cx\n\t" DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "d"(dx)
               : "ecx", "memory");
  return !carry;
}

}  // namespace primitive

/// 25h: int `number` calls `handler` from now on. The handler's address
/// goes into the asm as a constant, which DX takes with a 16-bit move: only
/// a known handler is one, hence always inline. (Every run of tarvo.)
[[gnu::always_inline]] inline void set_vector(uint8_t number, void (*handler)()) {
  asm volatile("movb $0x25, %%ah\n\tmovw %[handler], %%dx\n\tint $0x21"
               : "+a"(number)  // AH changes too
               : [handler] "i"(handler)
               : "edx", "memory");
}

/// 30h: the version as major * 100h + minor (3.10 is 030Ah). The function
/// reads AX alone, and gives back BX and CX as well. (Every run of tarvo.)
[[gnu::always_inline]] inline uint16_t version() {
  uint16_t ax;
  asm volatile("movw $0x3000, %%ax\n\tint $0x21" : "=a"(ax) : : "ebx", "ecx");
  return static_cast<uint16_t>(ax << 8 | ax >> 8);
}

/// 3Ch: creates the file `name`, or truncates it, as a normal file. True
/// with the handle in `result`, else the error code. (A new output made in
/// place.)
[[gnu::always_inline]] inline bool create(const char* name, uint16_t& result) {
  result = 0x3C00;
  return primitive::call_create(result, near_offset(name));
}

/// 5Ah: makes a normal file of a name of DOS's choosing in the directory
/// whose path `directory` holds ("" or ending in '\\' or ':'), and appends
/// that name to the path: the buffer needs 13 bytes behind it. DOS 3 and
/// later. True with the handle in `result`, else the error code. (Every
/// conversion to a file.)
[[gnu::always_inline]] inline bool create_new(char* directory, uint16_t& result) {
  result = 0x5A00;
  return primitive::call_create(result, near_offset(directory));
}

/// The access of an open file: AL of 3Dh.
enum class Access : uint8_t { read = 0, write = 1 };

/// 3Dh: opens the file or device `name`. True with the handle in `result`,
/// else the error code. (Every run of tarvo that reads an input; the
/// output's probe; a full directory: the output written in place.)
[[gnu::always_inline]] inline bool open(const char* name, Access access, uint16_t& result) {
  result = static_cast<uint16_t>(0x3D00 | static_cast<uint8_t>(access));
  return primitive::call_with_dx(result, near_offset(name));
}

/// 3Eh: closes `handle`. (Every conversion.)
[[gnu::always_inline]] inline bool close(uint16_t handle) {
  uint16_t ax = 0x3E00;
  uint16_t unused_dx;
  return primitive::call_with_handle(ax, handle, unused_dx);
}

/// 40h with CX 0 on `handle` unless `cut` is 0, then 3Eh on `handle`: a
/// write of 0 bytes sets a file's length to its current position (DX, the
/// buffer, is not read). `cut` only says whether to cut: both calls go to
/// `handle` (BX). True when both succeed. One asm, for size: the cut's
/// carry waits in CL across the close (SBB makes it 0 or FFh; with no
/// cut, the test of `cut` has cleared the carry), and ADC of CL to itself
/// leaves a nonzero byte after either failure. (A conversion in place of a
/// longer older output; every conversion, with no cut.)
[[gnu::always_inline]] inline bool cut_and_close(uint16_t handle, uint16_t cut) {
  bool ok;
  asm volatile(
      "testw %[cut], %[cut]\n\tjz 1f\n\t"
      "movb $0x40, %%ah\n\txorw %%cx, %%cx\n\tint $0x21\n"
      "1:\tsbbb %%cl, %%cl\n\t"
      "movw $0x3E00, %%ax\n\tint $0x21\n\t"
      "adcb %%cl, %%cl"
      : "=@ccz"(ok)
      : "b"(handle), [cut] "r"(cut)
      : "eax", "ecx", "memory");
  return ok;
}

/// The direction of a transfer: AH of 3Fh and 40h.
enum class Transfer : uint8_t { read = 0x3F, write = 0x40 };

/// 3Fh or 40h: moves up to `count` bytes between `handle` and `bytes`. True
/// with the count moved in `moved`, which is short at the end of a file or
/// on a full disk; else the error code. A write of 0 bytes truncates a
/// file. The direction may be a variable: it is a byte, loaded into AH
/// (the functions do not read AL). (Every conversion; standard output and
/// error.)
[[gnu::always_inline]] inline bool transfer(Transfer direction, uint16_t handle, char* bytes,
                                            uint16_t count, uint16_t& moved) {
  bool carry;
  asm volatile("movb %[function], %%ah\n\tint $0x21"
               : "=@ccc"(carry), "=a"(moved)
               : [function] "qm"(direction), "b"(handle), "c"(count), "d"(near_offset(bytes))
               : "memory");
  return !carry;
}

/// 40h, and 4Ch:01h when it falls short: writes `count` bytes of `bytes`
/// to `handle`. Where DOS takes fewer (a full disk: carry clear, a short
/// count in AX) or refuses them, and `handle` is `ending_handle`, the
/// program ends there with code 1; any other failure goes unreported. 40h
/// gives nothing back in CX, so CX still holds the count to compare. One
/// asm, so that nothing has to be kept across the call. (RTEVIEW.COM's
/// report to a full disk; TARVO.COM /I at a failed write.)
[[gnu::always_inline]] inline void write_or_end(uint16_t handle, const char* bytes, uint16_t count,
                                                const uint16_t& ending_handle) {
  uint16_t ax = 0x4000;
  asm volatile(DOS_INT21_LOADING_AX
               "\n\t"
               "jc 1f\n\t"
               "cmpw %%cx, %%ax\n\t"
               "je 2f\n"
               "1:\tcmpw %[ending], %%bx\n\t"
               "jne 2f\n\t"
               "movw $0x4C01, %%ax\n\t"
               "int $0x21\n"
               "2:"
               : "=a"(ax)
               : [function] "g"(ax), "b"(handle), "c"(count),
                 "d"(near_offset(bytes)), [ending] "m"(ending_handle)
               : "cc", "memory");
}

/// 41h: deletes the file `name`. (An existing output replaced; a disk full
/// while the image is written.)
[[gnu::always_inline]] inline bool remove(const char* name) {
  uint16_t ax = 0x4100;
  return primitive::call_with_dx(ax, near_offset(name));
}

/// 42h, from the file's start: moves `handle` to `offset`. (Every
/// conversion; an image behind a header of more than 64 KiB.)
[[gnu::always_inline]] inline bool seek(uint16_t handle, uint32_t offset) {
  primitive::Registers r{0x4200, handle, static_cast<uint16_t>(offset >> 16),
                         static_cast<uint16_t>(offset)};
  return primitive::call(r);
}

/// 4300h: true when DOS finds the file or directory `name`; its attributes
/// are not kept. (An output on a read-only disk.)
[[gnu::always_inline]] inline bool exists(const char* name) {
  uint16_t ax = 0x4300;
  return primitive::call_with_dx(ax, near_offset(name));
}

/// 4400h: the device information of `handle`; bit 7 marks a device (CON,
/// NUL, a printer) rather than a file on a disk. (An input named like a
/// device; every input, and an output that exists.)
[[gnu::always_inline]] inline bool device_information(uint16_t handle, uint16_t& information) {
  uint16_t ax = 0x4400;
  return primitive::call_with_handle(ax, handle, information);
}

/// 4Ch: ends the program with `code`, closing its files. AH is set inside
/// the asm, with a byte move. (Every run.)
[[noreturn, gnu::always_inline]] inline void end(uint8_t code) {
  asm volatile("movb $0x4C, %%ah\n\tint $0x21" : "+a"(code));  // AH changes too
  __builtin_unreachable();
}

/// 56h: renames the file `from` to `to`; fails when `to` exists. (Every
/// conversion to a file; Ctrl-C at the rename.)
[[gnu::always_inline]] inline bool rename(const char* from, const char* to) {
  bool carry;
  uint16_t ax = 0x5600;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "d"(near_offset(from)), "D"(near_offset(to))
               : "memory");
  return !carry;
}

/// 60h: the canonical form of `name` (drive, full path, upper case) into
/// `canonical`, which needs 128 bytes. False when DOS refuses the name (bad
/// drive or path), and on DOS 2, which lacks the function: it returns
/// without an error and writes nothing, so an empty result counts as none.
/// (An output that names the input.)
[[gnu::always_inline]] inline bool canonical_name(const char* name, char* canonical) {
  bool carry;
  uint16_t ax = 0x6000;
  canonical[0] = '\0';
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax)
               : [function] "g"(ax), "S"(near_offset(name)), "D"(near_offset(canonical))
               : "memory");
  return !carry && canonical[0] != '\0';
}

#undef DOS_INT21_LOADING_AX

}  // namespace platform::dos

#endif
