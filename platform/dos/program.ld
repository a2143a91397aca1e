/*===-- program.ld - the sections of a program in the COM memory model --===*/
/*
 * One 64 KiB segment: the PSP at 0, the code at 0100h, then read-only data
 * and data, all loaded from the file; then bss and the stack, which the file
 * does not hold. Included by com.ld and exe.ld, which set
 * __load_offset: where offset 0100h lies in the file, less 0100h.
 */
  .text 0x100 : AT(0x100 + __load_offset) {
    KEEP(*(.text.start))            /* crt0 first: DOS enters at 0100h */
    *(.text .text.*)
  }
  .rodata : {
    /* The tables of pointers (4-byte aligned) first and the texts after
     * them, so that no padding falls between a text and a table. */
    *(SORT_BY_ALIGNMENT(.rodata) SORT_BY_ALIGNMENT(.rodata.*))
  }
  /* Static objects that need code run before main: nothing runs it, so
   * there must be none (constant initialisation needs no code). */
  .init_array : {
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
  }
  ASSERT(SIZEOF(.init_array) == 0, "a static object needs a constructor run: give it a constant initialiser")
  .data : {
    *(.data .data.*)
  }
  /* Sections the linker makes for position-independent code: a COM
   * program cannot be relocated, so they must stay empty. */
  .relocations : {
    *(.rel.* .rela.* .got .got.plt .igot.plt .iplt .plt)
  }
  ASSERT(SIZEOF(.relocations) == 0, "the program needs relocating: compile it with -fno-pic")
  __load_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
    . += __stack_size;              /* the stack: crt0.S sets its size */
    . = ALIGN(16);
    __stack_top = .;
  }
  __image_end = .;
  __bss_size = __bss_end - __bss_start;   /* what crt0 clears */
  __image_paragraphs = (__image_end + 15) / 16;
  /* ESP must stay below 10000h: GCC addresses the stack with 32 bits. */
  ASSERT(__image_end <= 0xFFF0, "program, bss and stack exceed one segment")

  /DISCARD/ : {
    *(.eh_frame*) *(.comment) *(.note*) *(.fini_array*) *(.dtors*)
  }
