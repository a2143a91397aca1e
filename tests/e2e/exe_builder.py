"""DOS EXE (MZ) fixtures for the tarvo cases.

`header` packs the 28 bytes of an EXE header; `exe` builds a whole file whose
page fields describe exactly its header and image.  The defaults describe a
program in the COM memory model (no relocations, CS 0, IP 100h, no stack),
which tarvo converts.

The real-world headers below are written from the format's documentation:
two MZ stubs of the kind that stands at the start of a PE executable, and a
small-model DOS program with a relocation.  /I shows them and conversion
refuses them, each for its own reason.
"""

from __future__ import annotations

import struct

FIELDS = ("last_page_bytes", "page_count", "relocation_count",
          "header_paragraphs", "min_allocation", "max_allocation",
          "initial_ss", "initial_sp", "checksum", "initial_ip", "initial_cs",
          "relocation_table_start", "overlay_number")

COM_MODEL = dict(last_page_bytes=0, page_count=1, relocation_count=0,
                 header_paragraphs=2, min_allocation=0, max_allocation=0xFFFF,
                 initial_ss=0, initial_sp=0, checksum=0, initial_ip=0x100,
                 initial_cs=0, relocation_table_start=0x1C, overlay_number=0)


def header(signature: bytes = b"MZ", **fields: int) -> bytes:
    """The 28 header bytes: COM_MODEL with `fields` changed."""
    values = dict(COM_MODEL)
    for name, value in fields.items():
        if name not in values:
            raise KeyError(name)
        values[name] = value
    return signature + struct.pack("<13H", *(values[f] for f in FIELDS))


def exe(image: bytes, signature: bytes = b"MZ", **fields: int) -> bytes:
    """A whole EXE: the header padded to its paragraphs, then `image`."""
    paragraphs = fields.get("header_paragraphs", COM_MODEL["header_paragraphs"])
    size = paragraphs * 16 + len(image)
    fields.setdefault("last_page_bytes", size % 512)
    fields.setdefault("page_count", (size + 511) // 512)
    head = header(signature, **fields)
    if paragraphs * 16 < len(head):
        raise ValueError("the image would overwrite the header")
    return head.ljust(paragraphs * 16, b"\0") + image


def relocatable(image: bytes, items, **fields: int) -> bytes:
    """A BIN-ready EXE (IP 0) with relocation items, each (offset,
    segment), in a table right after the 28 header bytes."""
    table = b"".join(struct.pack("<HH", offset, segment)
                     for offset, segment in items)
    fields.setdefault("initial_ip", 0)
    fields.setdefault("relocation_count", len(items))
    fields.setdefault("relocation_table_start", 28)
    fields.setdefault("header_paragraphs", (28 + len(table) + 15) // 16)
    body = bytearray(exe(image, **fields))
    body[28:28 + len(table)] = table
    return bytes(body)


def fixed_up(image: bytes, items, segment: int) -> bytes:
    """The image with each item's word increased by `segment`, modulo
    65536, one item after the other."""
    result = bytearray(image)
    for offset, item_segment in items:
        at = item_segment * 16 + offset
        word = (int.from_bytes(result[at:at + 2], "little") + segment) & 0xFFFF
        result[at:at + 2] = word.to_bytes(2, "little")
    return bytes(result)


def pattern(count: int, seed: int = 0) -> bytes:
    """Bytes that differ from their neighbours, so a shifted copy shows."""
    return bytes(((i % 251) ^ (i // 251) ^ seed) & 0xFF for i in range(count))


# --- real-world headers --------------------------------------------------

# The DOS stub that prints "This program cannot be run in DOS mode." and
# exits: push cs / pop ds / mov dx,0Eh / mov ah,9 / int 21h / mov ax,4C01h /
# int 21h, then the text.
_STUB_CODE = (bytes.fromhex("0e1fba0e00b409cd21b8014ccd21")
              + b"This program cannot be run in DOS mode.\r\r\n$")


def _with_pe_pointer(head: bytes, pe_offset: int, length: int) -> bytes:
    """A 64-byte header with the new-executable pointer at 3Ch, the stub
    code, and "PE\\0\\0" at `pe_offset`, padded to `length` bytes."""
    body = bytearray(head.ljust(0x40, b"\0"))
    body[0x3C:0x40] = struct.pack("<I", pe_offset)
    body += _STUB_CODE
    body = body.ljust(pe_offset, b"\0") + b"PE\0\0"
    return bytes(body.ljust(length, b"\0"))


def pe_stub() -> bytes:
    """The MZ stub at the start of a PE executable: 90h bytes in the last
    of 3 pages, 4 header paragraphs, SS:SP 0000:00B8, CS:IP 0000:0000, the
    relocation table at 40h, the PE header at 80h."""
    head = header(last_page_bytes=0x90, page_count=3, header_paragraphs=4,
                  min_allocation=0, max_allocation=0xFFFF, initial_sp=0xB8,
                  initial_ip=0, relocation_table_start=0x40)
    return _with_pe_pointer(head, 0x80, 0x600)


def overlay_stub() -> bytes:
    """A PE executable's MZ stub with overlay number 1Ah: 50h bytes in the
    last of 2 pages, a minimum allocation of 0Fh, the PE header at 100h, the
    rest as above."""
    head = header(last_page_bytes=0x50, page_count=2, header_paragraphs=4,
                  min_allocation=0x0F, max_allocation=0xFFFF,
                  initial_sp=0xB8, initial_ip=0, relocation_table_start=0x40,
                  overlay_number=0x1A)
    return _with_pe_pointer(head, 0x100, 0x300)


def small_model_program() -> bytes:
    """A small-model DOS program: one relocation item (the data segment
    loaded into DS), code at CS 0, a stack segment of its own."""
    image = (bytes.fromhex("b80000" "8ed8" "b44c" "cd21")  # mov ax,DGROUP ...
             + bytes(6) + b"data" + bytes(0x100))
    body = bytearray(exe(image, relocation_count=1, header_paragraphs=2,
                         min_allocation=0x10, initial_ss=0x2, initial_sp=0x100,
                         initial_ip=0, relocation_table_start=0x1C))
    body[0x1C:0x20] = struct.pack("<HH", 1, 0)  # fix-up at 0000:0001
    return bytes(body)


# --- a program that needs its fix-ups -----------------------------------

RELOCATED_PROGRAM_OUTPUT = b"segment reference fixed up\r\nfar pointer fixed up\r\n"


def relocated_program() -> bytes:
    """A BIN program, entered by a far call at its load segment's offset 0
    and left by RETF, that prints two lines with int 21h 09h: the first from
    a paragraph that a segment constant in its code names, the second
    through a far pointer whose segment word stands across the 16 KiB
    chunk boundary (3FFFh-4000h). Both need the load segment added: one
    item spelled offset-only, the other with a paragraph."""
    code = bytes.fromhex(
        "1e"            # push ds
        "b82004"        # mov ax, 0420h        (item: the word at 0002h)
        "8ed8"          # mov ds, ax
        "31d2"          # xor dx, dx
        "b409" "cd21"   # mov ah, 9 / int 21h
        "2ec516fd3f"    # lds dx, cs:[3FFDh]   (the far pointer)
        "b409" "cd21"   # mov ah, 9 / int 21h
        "1f"            # pop ds
        "cb")           # retf
    image = bytearray(0x4300)
    image[0:len(code)] = code
    image[0x3FFD:0x4001] = struct.pack("<HH", 0x0000, 0x0410)
    first, second = RELOCATED_PROGRAM_OUTPUT.split(b"\r\n")[:2]
    image[0x4100:0x4100 + len(second) + 3] = second + b"\r\n$"
    image[0x4200:0x4200 + len(first) + 3] = first + b"\r\n$"
    # The far pointer's segment word at 3FFFh, as paragraph 03FFh + 0Fh.
    return relocatable(bytes(image), [(0x0002, 0), (0x000F, 0x03FF)])
