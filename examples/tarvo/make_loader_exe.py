#!/usr/bin/env python3
"""Writes loader.exe: a tiny program with relocation items, for tarvo -S.

It stands for a boot loader or an option ROM linked as an EXE: entry point at
offset 0 (IP 0, CS 0), no stack of its own, and two relocation items, words
that hold a paragraph of the image and need the load segment added: a
segment constant in its code and the segment word of a far pointer. tarvo
-S hhhh (on DOS /S:hhhh) adds hhhh to both and writes the image as a BIN file, to be loaded
at hhhh:0000 and entered there by a far call. It prints two lines through
int 21h, function 9, one through each item, and returns with RETF.

    make_loader_exe.py [OUTPUT] [--check]

OUTPUT defaults to loader.exe next to this script; --check compares the file
with what this script makes instead of writing it.
"""
import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
# example_file.py, which the generators share, is in the folder above.
sys.path.insert(0, str(HERE.parent))

from example_file import generator_main  # noqa: E402

FIRST = b"Loaded at its segment: the segment constant is right\r\n$"
SECOND = b"and so is the far pointer\r\n$"
HEADER_PARAGRAPHS = 3  # the 28 header bytes and two 4-byte items, padded


def image():
    """The load image and the offsets of its two relocation items."""
    code_size = 0x18
    pointer = code_size              # the far pointer: offset word, segment word
    first = pointer + 4
    second = first + len(FIRST)
    code = (
        b"\x1e"                                        # push ds
        + b"\xb8\x00\x00"                              # mov ax, 0 (item: the image's paragraph)
        + b"\x8e\xd8"                                  # mov ds, ax
        + b"\xba" + struct.pack("<H", first)           # mov dx, first
        + b"\xb4\x09" + b"\xcd\x21"                    # mov ah, 9 / int 21h
        + b"\x2e\xc5\x16" + struct.pack("<H", pointer)  # lds dx, cs:[pointer]
        + b"\xb4\x09" + b"\xcd\x21"                    # mov ah, 9 / int 21h
        + b"\x1f"                                      # pop ds
        + b"\xcb"                                      # retf
    )
    assert len(code) == code_size
    far_pointer = struct.pack("<HH", second, 0)        # item: its segment word
    items = [(0x0002, 0), (pointer + 2, 0)]            # (offset, segment)
    return code + far_pointer + FIRST + SECOND, items


def exe():
    load_image, items = image()
    header_size = HEADER_PARAGRAPHS * 16
    file_size = header_size + len(load_image)
    header = b"MZ" + struct.pack(
        "<13H",
        file_size % 512,            # bytes in the last page
        (file_size + 511) // 512,   # pages
        len(items),                 # relocation items
        HEADER_PARAGRAPHS,
        0,                          # min allocation
        0xFFFF,                     # max allocation
        0, 0,                       # SS:SP 0000:0000: no stack of its own
        0,                          # checksum
        0, 0,                       # IP, CS: entered at offset 0
        0x1C,                       # relocation table right after the header
        0,                          # overlay number
    )
    table = b"".join(struct.pack("<HH", offset, segment)
                     for offset, segment in items)
    return (header + table).ljust(header_size, b"\0") + load_image


def main():
    return generator_main(__doc__, exe, HERE / "loader.exe", Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
