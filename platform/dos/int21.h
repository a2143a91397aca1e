//===-- int21.h - calling DOS through int 21h from -m16 code ---------------===//
//
// GCC's code assumes DS = ES = SS and DF = 0 everywhere; DOS leaves all of
// them as they were, so a call needs nothing but the registers it names.
//===----------------------------------------------------------------------===//
#ifndef PLATFORM_DOS_INT21_H
#define PLATFORM_DOS_INT21_H

#include <stdint.h>

// The asm of an int 21h call that loads AX itself from the operand named
// `function`: the function is mostly a constant, which GCC would load into
// EAX with a 32-bit move, 6 bytes in 16-bit code where the 16-bit one takes
// 3. Every call here with AX for input goes through it.
#define DOS_INT21_LOADING_AX "movw %w[function], %%ax\n\tint $0x21"

namespace platform::dos {

/// The registers a DOS function takes and gives back; near pointers go in
/// DX as 16-bit offsets into the program's one segment.
struct DosRegisters {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

/// Calls int 21h with `r` and stores what DOS gives back in it. True when
/// DOS reports success (carry clear); else AX holds the error code.
/// Always inline: the registers then never pass through memory.
[[gnu::always_inline]] inline bool call_dos(DosRegisters& r) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
               : [function] "g"(r.ax)
               : "memory");
  return !carry;
}

/// The same for the many functions that take only AX and DX (a name's near
/// pointer, mostly) and give back AX: CX goes in as it happens to be and may
/// change (4300h gives back the attributes there). BX is not named: DOS
/// keeps every register that a function gives nothing back in, so GCC may
/// keep a value there across the call. (The DosRegisters form names BX, CX
/// and DX as changed all the same: it serves any function.)
[[gnu::always_inline]] inline bool call_dos(uint16_t& ax, uint16_t dx) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax), "+d"(dx)
               : [function] "g"(ax)
               : "ecx", "memory");
  return !carry;
}

/// The same for the functions on an open file that take AX and the handle
/// in BX alone and give back AX and DX: CX goes in as it happens to be and
/// may change.
[[gnu::always_inline]] inline bool call_dos(uint16_t& ax, uint16_t handle, uint16_t& dx) {
  bool carry;
  asm volatile(DOS_INT21_LOADING_AX
               : "=@ccc"(carry), "=a"(ax), "=d"(dx)
               : [function] "g"(ax), "b"(handle)
               : "ecx", "memory");
  return !carry;
}

/// A near pointer as DOS takes it in DX, SI or DI. The program runs in one
/// 64 KiB segment, so every address fits.
inline uint16_t near_offset(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

}  // namespace platform::dos

#endif
