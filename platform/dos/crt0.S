//===-- crt0.S - entry of a COM program: CPU check, stack, bss, main ------===//
//
// DOS starts a COM program at PSP:0100h with CS = DS = ES = SS = PSP.
// GCC's -m16 code needs a 386 (32-bit registers, operand and address size
// prefixes, FS), so the first instructions are plain 8086 code that stops
// on older processors before anything else runs.

#include "platform/limits.h"

        // The stack's size, for the link script to reserve (program.ld).
        .globl  __stack_size
        .set    __stack_size, DOSTOOLS_DOS_STACK_SIZE

        .section .text.start, "ax"
        .code16
        .globl  _start
_start:
        cld
        pushfw                  // the flags as DOS left them, restored below
        // DX: the message should the processor be older than a 386. The
        // tests below leave DX alone, so each failure jumps straight to
        // .Lrefuse rather than through a stub of its own.
        movw    $.Lneeds_386, %dx
        // 8086/8088/80186: flag bits 12-15 always read as 1, which puts AH
        // at F0h or above.
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        cmpb    $0xF0, %ah
        jae     .Lrefuse
        // A 286 or later. In virtual-8086 mode (under a memory manager or
        // a multitasking host) it is a 386 or later, and the monitor may
        // keep the flags below from changing, so protected mode settles it
        // first.
        smsw    %ax
        testb   $0x01, %al
        jnz     .Lcpu_ok
        // 80286 in real mode: flag bits 12-14 always read as 0. (Pushing an
        // immediate is no 8086 instruction, but this is a 286 or later.)
        pushw   $0x7000
        popfw
        pushfw
        popw    %ax
        testw   $0x7000, %ax
        jz      .Lrefuse
.Lcpu_ok:
        popfw

        // The image, bss and stack must lie below the end of the memory DOS
        // gave the program (PSP:0002h holds the first segment past it).
        // The count goes in AX, whose load and compare take a byte less.
        movw    0x2, %ax
        movw    %cs, %dx
        subw    %dx, %ax
        cmpw    $__image_paragraphs, %ax
        movw    $.Lneeds_memory, %dx    // a move: the flags stay the compare's
        jb      .Lrefuse

        // Load all of ESP: GCC addresses the stack through 32-bit registers.
        movl    $__stack_top, %esp
        movw    $__bss_start, %di
        movw    $__bss_size, %cx
        xorb    %al, %al
        rep stosb
        calll   __crt_start
        movb    $0x4C, %ah      // AL: main's status, of which DOS keeps 8 bits
        int     $0x21

.Lrefuse:
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax
        int     $0x21

.Lneeds_386:
        .ascii  "Needs a 386 or later processor\r\n$"
.Lneeds_memory:
        .ascii  "Not enough memory\r\n$"

        .section .note.GNU-stack, "", @progbits
