//===-- interruption.cc - the Ctrl-C and critical-error handlers ----------===//
#include "platform/dos/interruption.h"

#include "platform/dos/int21.h"
#include "platform/files.h"

namespace platform {
extern "C" {
[[gnu::used]] volatile uint8_t interruption_deferred;
[[gnu::used]] volatile uint8_t interruption_pending;
void ctrl_c_handler();
void critical_error_handler();
}
}  // namespace platform

// Interrupt handlers, so asm: each is entered with only CS known. Ctrl-C
// gives the run's own DS, ES, 32-bit stack pointer and direction flag back
// to GCC's code (CS = DS = ES = SS in a COM program), then jumps to
// end_interrupted_run, which never returns. A critical error answers Fail
// (AL 3).
asm(R"(
  .pushsection .text
  .code16
ctrl_c_handler:
  cmpb $0, %cs:interruption_deferred
  je 1f
  movb $1, %cs:interruption_pending
  iret
1:
  pushw %cs
  popw %ds
  pushw %cs
  popw %es
  movzwl %sp, %esp
  cld
  jmp end_interrupted_run  # it never returns: no return address needed
critical_error_handler:
  movb $3, %al
  iret
  .code16gcc
  .popsection
)");

namespace platform {

void clean_up_on_interruption() {
  dos::set_vector(0x23, ctrl_c_handler);
  // Fail (AL 3) exists from DOS 3.1 on; older systems keep their handler.
  if (dos::version() >= 0x030A) dos::set_vector(0x24, critical_error_handler);
}

}  // namespace platform
