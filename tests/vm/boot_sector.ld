/*===-- boot_sector.ld - one 512-byte sector, run at 0000:7C00 ----------===*/
OUTPUT_FORMAT(elf32-i386)
ENTRY(entry)
SECTIONS
{
  . = 0x7C00;
  .text : {
    *(.text.entry)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.*)
    ASSERT(. <= 0x7DF0, "the boot sector's code runs into its parameters");
  }
  /* Sections the linker makes for code that needs relocating: a boot
   * sector cannot be relocated, so they must stay empty. */
  .relocations : { *(.rel.* .rela.* .got .got.plt .igot.plt .iplt .plt) }
  ASSERT(SIZEOF(.relocations) == 0, "the boot sector needs relocating")
  .parameters 0x7DF0 : { KEEP(*(.parameters)) }
  .signature 0x7DFE : { SHORT(0xAA55) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
