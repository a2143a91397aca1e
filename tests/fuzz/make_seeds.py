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

CORPUS = Path(__file__).resolve().parent / "corpus"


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
    }


SEEDS = {"command_line_fuzz": command_line_seeds, "viewer_fuzz": viewer_seeds}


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
