//===-- boot_sector.cc - a floppy's boot sector that lays out a driver ----===//
//
// The BIOS loads this sector at 0000:7C00 and jumps to it with the boot
// drive in DL. It reads `sectors` sectors, from the floppy's second sector
// on, to `load_segment`:0000, then points vector `interrupt` at
// `handler_segment`:`handler_offset`, and halts. The vector comes last: a
// test that sees it set knows the memory is laid out. The parameters stand
// at offset 1F0h of the sector (boot_sector.ld), where the test that makes
// the floppy writes them.
//===----------------------------------------------------------------------===//
#include <stdint.h>

namespace {

struct Parameters {
  uint16_t interrupt;
  uint16_t handler_offset;
  uint16_t handler_segment;
  uint16_t load_segment;
  uint16_t sectors;  // at most 17: the rest of the first track
};

}  // namespace

// Not const: its bytes are the floppy's, not the compiler's.
extern "C" {
__attribute__((section(".parameters"), used)) Parameters parameters = {};
}

// The entry: CS:IP to 0000:7C00 whatever the BIOS jumped with, the data and
// stack segments to 0, a stack below the sector. The code is 16-bit code
// that uses 32-bit registers (g++ -m16), so it calls with CALLL and needs
// ESP's upper half clear.
asm(R"(
    .section .text.entry, "ax"
    .globl entry
entry:
    ljmp $0, $1f
1:  xorw %ax, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    movl $0x7c00, %esp
    movzbl %dl, %eax
    calll boot
2:  cli
    hlt
    jmp 2b
)");

// Reads the driver's sectors (three tries, as floppies want) and sets the
// vector. On a failed read it halts without setting it: the test then says
// the guest never laid out the driver.
extern "C" __attribute__((regparm(3))) void boot(uint32_t drive) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    uint16_t status = static_cast<uint16_t>(0x0200 | parameters.sectors);  // read
    bool failed;
    asm volatile(
        "pushw %%es\n\t"
        "movw %%si, %%es\n\t"
        "int $0x13\n\t"
        "popw %%es"
        : "+a"(status), "=@ccc"(failed)
        : "S"(parameters.load_segment), "b"(0), "c"(0x0002),  // cylinder 0, sector 2
          "d"(drive & 0xFF)                                   // head 0
        : "memory");
    if (!failed) {
      auto* vector = reinterpret_cast<volatile uint16_t*>(uint32_t{parameters.interrupt} * 4);
      vector[0] = parameters.handler_offset;
      vector[1] = parameters.handler_segment;
      return;
    }
    uint16_t reset = 0x0000;
    asm volatile("int $0x13" : "+a"(reset) : "d"(drive & 0xFF) : "cc", "memory");
  }
}
