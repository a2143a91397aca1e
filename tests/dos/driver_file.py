#!/usr/bin/env python3
"""Makes a driver file for FAKEPKT.COM ("FAKEPKT L file") from a memory image.

    driver_file.py IMAGE INTERRUPT OUTPUT

Takes the vector INTERRUPT (decimal, or hexadecimal after 0x) from the host
memory image IMAGE, and the 64 KiB of the handler's segment (bytes past the
image's end read as FF, as rteview reads them), and writes OUTPUT: the
interrupt number and the handler's offset (16 bits each, little-endian), then
the segment. In DOSBox, "FAKEPKT I", then "FAKEPKT L OUTPUT", then
"RTEVIEW INTERRUPT" prints what the host rteview prints on IMAGE, apart from
the driver's segment.
"""

import struct
import sys
from pathlib import Path

SEGMENT_SIZE = 0x10000


def load_file(interrupt: int, handler: int, segment_bytes: bytes) -> bytes:
    """The file FAKEPKT L reads."""
    if len(segment_bytes) != SEGMENT_SIZE:
        raise ValueError("a driver's segment is 64 KiB")
    return struct.pack("<HH", interrupt, handler) + segment_bytes


def from_image(image: bytes, interrupt: int) -> bytes:
    if not 0 <= interrupt <= 255:
        raise ValueError(f"interrupt {interrupt} out of range")
    vector = image[4 * interrupt:4 * interrupt + 4].ljust(4, b"\xff")
    handler, segment = struct.unpack("<HH", vector)
    start = segment * 16
    data = image[start:start + SEGMENT_SIZE]
    return load_file(interrupt, handler, data.ljust(SEGMENT_SIZE, b"\xff"))


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    image, interrupt, output = sys.argv[1:]
    number = int(interrupt, 16 if interrupt.lower().startswith("0x") else 10)
    Path(output).write_bytes(from_image(Path(image).read_bytes(), number))
    return 0


if __name__ == "__main__":
    sys.exit(main())
