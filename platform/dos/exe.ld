/*===-- exe.ld - an EXE in the COM memory model, for the converter --===*/
/*
 * The same program as com.ld makes, behind a 32-byte MZ header: no
 * relocations, CS 0, IP 0100h, SS 0, SP 0. The load image begins with 256
 * zero bytes where the PSP will be, so offset 0100h of the image is the
 * first byte of the COM file; turning it into one drops the header and
 * those 256 bytes.
 */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

__psp = 0;
__psp_cmdtail = 0x80;
__load_offset = 0x20;

SECTIONS {
  .mz_header 0 : AT(0) {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__exe_file_size % 512)                /* bytes in the last page */
    SHORT((__exe_file_size + 511) / 512)        /* pages */
    SHORT(0)                                    /* relocation items */
    SHORT(__load_offset / 16)                   /* header paragraphs */
    SHORT(__exe_extra_paragraphs)               /* minimum allocation */
    SHORT(0xFFFF)                               /* maximum allocation */
    SHORT(0)                                    /* SS */
    SHORT(0)                                    /* SP */
    SHORT(0)                                    /* checksum */
    SHORT(0x100)                                /* IP */
    SHORT(0)                                    /* CS */
    SHORT(0x1C)                                 /* relocation table */
    SHORT(0)                                    /* overlay */
    . = __load_offset;
  }
  INCLUDE program.ld

  /* The load image runs from offset 0 of the segment to __load_end. */
  __exe_file_size = __load_offset + __load_end;
  __exe_extra_paragraphs = (__image_end - __load_end + 15) / 16;
}
