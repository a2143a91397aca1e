/*===-- com.ld - a COM program: the file holds the image from 0100h on --===*/
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

__psp = 0;
__psp_cmdtail = 0x80;
__load_offset = 0;

SECTIONS {
  INCLUDE program.ld
}
