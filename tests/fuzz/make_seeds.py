#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

    make_seeds.py [--check]

Each seed is a small input in the target's own layout that reaches one path
of interest; the fuzzer mutates from there. With --check nothing is written,
and the status says whether the files in the tree are what this script makes.
"""

from __future__ import annotations

import struct
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
CORPUS = HERE / "corpus"
sys.dont_write_bytecode = True
sys.path.insert(0, str(HERE.parent / "e2e"))

from exe_builder import exe, pattern, relocatable  # noqa: E402


# viewer_fuzz: interrupt, handler offset and segment (little-endian), fill
# byte, then the bytes from the handler's offset on.
def viewer(interrupt: int, offset: int, segment: int, payload: bytes, fill: int = 0) -> bytes:
    return struct.pack("<BHHB", interrupt, offset, segment, fill) + payload


def driver(blocks: dict[int, bytes], length: int = 0x140) -> bytes:
    """A handler's bytes: jump, signature, and blocks at distances from it."""
    data = bytearray(length)
    data[0:3] = b"\xeb\x10\x90"
    data[3:12] = b"PKT DRVR\0"
    for at, block in blocks.items():
        data[at:at + len(block)] = block
    return bytes(data)


def route_block(count: int, entries: list[bytes], end_offset: int) -> bytes:
    slots = b"".join(entries).ljust(25 * max(count, 0), b"\0")
    return b"RTE_TABL\0" + struct.pack("<b", count) + slots + struct.pack("<H", end_offset)


def entry(seed: int) -> bytes:
    return bytes((seed + i * 7) & 0xFF for i in range(23)) + struct.pack("<H", seed * 100)


def stats_block(loops: int, lookups: int) -> bytes:
    return b"IPXSTAT\0" + struct.pack("<6I", 1, 2, 0x80000000, 0xFFFFFFFF, loops, lookups)


# viewer_fuzz also takes a whole memory image where the input starts with
# the ELF magic: dumps/qemu-7.2-i386.elf is QEMU's dump-guest-memory of the
# test machine (tests/vm/qemu_dump.py --trimmed-dump), cut down to its
# headers, its notes and the first 8 KiB of memory.
QEMU_DUMP = HERE / "dumps" / "qemu-7.2-i386.elf"


def elf32_core(memory: bytes, physical: int = 0) -> bytes:
    """An ELF32 core for EM_386 with one range: `memory` at `physical`."""
    header = (b"\x7fELF" + bytes([1, 1, 1]) + bytes(9)
              + struct.pack("<HHIIIIIHHHHHH", 4, 3, 1, 0, 52, 0, 0, 52, 32, 1, 0, 0, 0))
    load = struct.pack("<8I", 1, 52 + 32, physical, physical, len(memory), len(memory), 6, 0)
    return header + load + memory


def with_field(data: bytes, at: int, value: int, width: int = 8) -> bytes:
    return data[:at] + value.to_bytes(width, "little") + data[at + width:]


def elf_seeds() -> dict[str, bytes]:
    dump = QEMU_DUMP.read_bytes()
    table = int.from_bytes(dump[32:40], "little")
    ram = table + 56  # the second program header: memory from address 0
    return {
        "qemu_dump": dump,
        # The driver's page is past the bytes the file holds: it reads zero.
        "qemu_dump_driver_zero": with_field(dump, ram + 32, 0x1000),
        # The range that held the BIOS, moved to overlap the first.
        "qemu_dump_overlapping": with_field(with_field(dump, ram + 56 + 24, 0x1000),
                                            ram + 56 + 40, 0x100),
        "elf32": elf32_core(dump[int.from_bytes(dump[ram + 8:ram + 16], "little"):][:0x2000]),
    }


def viewer_seeds() -> dict[str, bytes]:
    table = 0x0100 + 0x40 + 10  # handler 1000:0100, block 40h after it
    two = route_block(2, [entry(1), entry(2)], table + 50)
    return {
        "complete": viewer(0x60, 0x0100, 0x1000, driver({0x40: two, 0x100: stats_block(3, 4)})),
        "stats_before_table": viewer(0x60, 0x0100, 0x1000,
                                     driver({0x100: two, 0x40: stats_block(0, 0)}, 0x200)),
        "no_signature": viewer(0, 0x0100, 0x1000, b"\xeb\x10\x90PKT DRVRX"),
        "no_stats": viewer(0x61, 0x0100, 0x2000, driver({0x40: two})),
        "no_table": viewer(0x62, 0x0100, 0x2000, driver({0x40: stats_block(7, 0)})),
        "segment_end_wraps": viewer(0x60, 0xFFF0, 0x3000,
                                    driver({0x20: route_block(1, [entry(3)], 0x30),
                                            0x60: stats_block(1, 3)})),
        "negative_count": viewer(0x60, 0x0100, 0x1000,
                                 driver({0x40: route_block(-1, [], 0x0200)[:10],
                                         0x100: stats_block(5, 5)})),
        "vector_table_segment": viewer(0x20, 0x0400, 0x0000,
                                       driver({0x40: two[:10], 0x100: stats_block(9, 2)})),
        # The end offset at FFFFh: entry offsets wrap and the listing runs
        # to the bound, 65535 entries.
        "longest_listing": viewer(0x60, 0x0100, 0x1000,
                                  driver({0x40: route_block(0, [], 0xFFFF),
                                          0x100: stats_block(1, 1)})),
        **elf_seeds(),
    }


# command_line_fuzz: the arguments after the program's name, NUL between.
def command_line_seeds() -> dict[str, bytes]:
    def arguments(*texts: bytes) -> bytes:
        return b"\0".join(texts)
    return {
        "name": arguments(b"PROG"),
        "two_names": arguments(b"Prog.Exe", b"OUT"),
        "bin_output": arguments(b"prog", b"out.bin"),
        "options": arguments(b"/info", b"prog/i"),
        "third_name": arguments(b"a", b"b", b"c"),
        "slash_in_name": arguments(b"dir/prog"),
        "slash_at_end": arguments(b"prog/"),
        "dotted_directory": arguments(b"prog", b"c:\\lib.old\\out.exe"),
        "long_names": arguments(b"a" * 125, b"b" * 126),
        "hex_number": arguments(b"0x6x0"),
        "signed_number": arguments(b" \t-1"),
        "load_segment": arguments(b"/S:1a2B/i", b"prog/s0"),
        "load_segment_too_long": arguments(b"prog/s:12345"),
    }


# converter_fuzz: read as the target's FuzzedDataProvider reads it. From the
# front: each argument and the older output's bytes, each ended by a
# backslash and another character, then the input file's bytes. From the
# back: setup bits, the failing request (7 and above: none), which of its
# kind fails (1 + n % 6), the bytes it still moves (16 bits, high byte
# first), and the number of arguments (n % 4).
OPEN, CREATE, READ, WRITE, SEEK, CLOSE, REMOVE, NO_FAULT = range(8)
OLDER_OUTPUT, OUTPUT_DIRECTORY, OUTPUT_DEVICE, NO_INPUT, INPUT_DIRECTORY, FULL = (
    1, 2, 4, 8, 16, 32)


def converter(arguments: list[bytes], file: bytes, setup: int = 0, fault: int = NO_FAULT,
              nth: int = 1, accept: int = 0, older: bytes = b"old") -> bytes:
    front = b"".join(a.replace(b"\\", b"\\\\") + b"\\ " for a in arguments)
    front += older + b"\\ " + file
    back = bytes([len(arguments), accept & 0xFF, accept >> 8, nth - 1, fault, setup])
    return front + back


def converter_seeds() -> dict[str, bytes]:
    com = exe(pattern(0x100 + 300))
    return {
        "com": converter([b"PROG"], com),
        "bin": converter([b"prog", b"out.bin"], exe(pattern(700), initial_ip=0)),
        "two_chunks": converter([b"prog", b"out.bin"], exe(pattern(16385), initial_ip=0)),
        "com_warning": converter([b"prog", b"OUT.COM"], exe(pattern(40), initial_ip=0)),
        "info": converter([b"/i", b"c:\\tools\\prog"],
                          exe(pattern(64), initial_ip=0x20, initial_cs=1, initial_ss=2,
                              initial_sp=0xFFFE, relocation_count=3)),
        "info_short_header": converter([b"prog/info"], b"MZ" + bytes(25)),
        "older_output_kept": converter([b"prog"], b"ZM" + com[2:], setup=OLDER_OUTPUT),
        "image_past_end": converter([b"prog"], com[:-1], setup=OLDER_OUTPUT),
        # Nothing to copy, so nothing is read: a file that ends before where
        # the image would start still converts, to an empty BIN file.
        "empty_image_past_end": converter([b"prog", b"out.bin"],
                                          exe(b"", initial_ip=0, last_page_bytes=32,
                                              page_count=1)[:30]),
        "write_fails": converter([b"prog"], com, setup=OLDER_OUTPUT, fault=WRITE),
        "read_short": converter([b"prog", b"out.bin"], exe(pattern(16385), initial_ip=0),
                                fault=READ, nth=2, accept=100),
        "close_fails": converter([b"prog"], com, setup=OLDER_OUTPUT, fault=CLOSE, nth=2),
        # A directory that takes no new file: the older output is written
        # in place, after every check, and cut where the image ends.
        "in_place": converter([b"prog"], com, setup=OLDER_OUTPUT | FULL, older=bytes(700)),
        "in_place_refused": converter([b"prog"], exe(pattern(300), relocation_count=1),
                                      setup=OLDER_OUTPUT | FULL),
        "in_place_table_checked": converter(
            [b"/s2", b"prog", b"out.bin"], relocatable(pattern(64), [(0, 0), (63, 0)]),
            setup=OLDER_OUTPUT | FULL),
        "in_place_write_fails": converter([b"prog", b"out.bin"],
                                          exe(pattern(16385), initial_ip=0),
                                          setup=OLDER_OUTPUT | FULL, fault=WRITE, nth=2),
        "in_place_no_older": converter([b"prog"], com, setup=FULL),
        "delete_fails": converter([b"prog"], com[:40], fault=REMOVE),
        "same_file": converter([b"prog.bin"], com),
        "output_directory": converter([b"prog"], com, setup=OUTPUT_DIRECTORY),
        "output_device": converter([b"prog", b"nul"], com, setup=OUTPUT_DEVICE),
        "no_input": converter([b"prog"], com, setup=NO_INPUT),
        "usage": converter([b"/x", b"prog"], com),
        # /S: items fixed up in table order, overlapping words and a word
        # that a 16 KiB chunk's end splits (its low byte FFh carries).
        "relocated": converter([b"prog/s:1234", b"out.bin"],
                               relocatable(pattern(300), [(0, 0), (1, 0), (0x10, 1), (0x20, 0)])),
        "relocated_split_word": converter(
            [b"/S:FF01", b"prog", b"out.bin"],
            relocatable(b"\xff" * 16385 + b"\x01", [(0x3FFF, 0), (0x3FFE, 0), (0x4000, 0),
                                                    (0xFFF, 0x300)])),
        "relocation_outside": converter([b"/s2", b"prog", b"out.bin"],
                                        relocatable(pattern(64), [(0, 0), (63, 0)])),
        "relocation_table_short": converter(
            [b"/s:2", b"prog", b"out.bin"],
            relocatable(pattern(64), [(0, 0)], relocation_table_start=0xFFF0)),
        "relocations_without_segment": converter([b"prog", b"out.bin"],
                                                 relocatable(pattern(64), [(0, 0)])),
        "relocations_com_warning": converter([b"/s:1", b"prog"],
                                             relocatable(pattern(300), [(0, 0)])),
    }


SEEDS = {"command_line_fuzz": command_line_seeds, "converter_fuzz": converter_seeds,
         "viewer_fuzz": viewer_seeds}


def main() -> int:
    check = "--check" in sys.argv[1:]
    stale = []
    for target, make in SEEDS.items():
        directory = CORPUS / target
        for name, data in make().items():
            path = directory / name
            if check:
                if not path.is_file() or path.read_bytes() != data:
                    stale.append(str(path))
                continue
            directory.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
    for path in stale:
        print(f"not what make_seeds.py makes: {path}", file=sys.stderr)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
