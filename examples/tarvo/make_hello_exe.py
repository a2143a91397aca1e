#!/usr/bin/env python3
"""Writes hello.exe: a tiny DOS program in the COM memory model.

The EXE has no relocations, CS 0, IP 100h and SS:SP 0000:0000, so tarvo can
turn it into hello.com. Its image starts with 256 bytes that stand where the
PSP will be, then the code at offset 100h prints one line through int 21h.
It sets DS from CS first, so it runs the same as an EXE and as a COM file.

    make_hello_exe.py [OUTPUT] [--check]

OUTPUT defaults to hello.exe next to this script; --check compares the file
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

MESSAGE = b"Hello from a COM file made by tarvo\r\n$"
ENTRY = 0x100
HEADER_PARAGRAPHS = 2  # the 28 header bytes, padded to 32


def code():
    message_offset = ENTRY + 14  # right after the 14 bytes of code
    return (
        b"\x0e"                                        # push cs
        + b"\x1f"                                      # pop ds
        + b"\xba" + struct.pack("<H", message_offset)  # mov dx, message
        + b"\xb4\x09"                                  # mov ah, 9 (print to $)
        + b"\xcd\x21"                                  # int 21h
        + b"\xb8\x00\x4c"                              # mov ax, 4C00h (exit 0)
        + b"\xcd\x21"                                  # int 21h
        + MESSAGE
    )


def exe():
    image = bytes(ENTRY) + code()
    header_size = HEADER_PARAGRAPHS * 16
    file_size = header_size + len(image)
    header = b"MZ" + struct.pack(
        "<13H",
        file_size % 512,            # bytes in the last page
        (file_size + 511) // 512,   # pages
        0,                          # relocation items
        HEADER_PARAGRAPHS,
        0x1000,                     # min allocation: the stack's 64 KiB segment
        0xFFFF,                     # max allocation
        0, 0,                       # SS:SP 0000:0000, the top of the segment
        0,                          # checksum
        ENTRY, 0,                   # IP, CS
        0x1C,                       # relocation table right after the header
        0,                          # overlay number
    )
    return header.ljust(header_size, b"\0") + image


def main():
    return generator_main(__doc__, exe, HERE / "hello.exe", Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
