#!/usr/bin/env python3
"""Makes examples/driver.img: real-mode memory with a packet driver on
interrupt 60h, for trying rteview on Linux:

    rteview 0x60 driver.img

The driver's handler is at 0100:0010 (physical 1010h).  Its segment is
filled with FF and the image stops after the driver's last block, so that
everything above the file reads as FF, as it would from the file itself.

    make_driver_image.py [--output FILE] [--check]

--check compares the file with what this script makes instead of writing it.
"""

import argparse
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
# memory_image.py, which the end-to-end tests build their drivers with, is
# installed beside this script; in a clone it is in tests/e2e.
sys.path[:0] = [str(HERE), str(HERE.parent / "tests" / "e2e")]

from example_file import write_or_check  # noqa: E402
from memory_image import DriverBuilder, host_image, route_entry  # noqa: E402

SEGMENT = 0x0100

ROUTES = [
    # Ether (next hop's card), Net, Node, Gate, Type, Age
    route_entry("00:1b:21:3a:4f:50", "00:00:00:01", "00:00:00:00:00:01",
                "00:00:00:00:00:00", 0x01, 0),
    route_entry("02:60:8c:12:34:56", "00:00:00:02", "02:60:8c:12:34:56",
                "00:1b:21:3a:4f:50", 0x02, 12),
    route_entry("00:a0:24:77:01:9c", "c0:a8:01:00", "00:a0:24:77:01:9c",
                "02:60:8c:12:34:56", 0x02, 47),
    route_entry("08:00:20:0c:6e:d2", "0a:00:00:2a", "08:00:20:0c:6e:d2",
                "00:a0:24:77:01:9c", 0x12, 180),
    route_entry("ff:ff:ff:ff:ff:ff", "00:00:00:00", "ff:ff:ff:ff:ff:ff",
                "00:00:00:00:00:00", 0x00, 65535),
]


def build() -> bytes:
    driver = DriverBuilder(interrupt=0x60, handler=0x0010, fill=0xFF,
                           host_segment=SEGMENT)
    # Eight slots, five in use; the end word follows the eighth.
    table = driver.route_table(0x0040, ROUTES + [bytes(25)] * 3,
                               end=0x004A + 25 * len(ROUTES))
    assert table == 0x004A
    driver.stats(0x0180, queue_full=3, route_drops=41, send_cache_misses=977,
                 receive_cache_misses=1204, loops=86,
                 total_route_lookups=5391)
    # The rest of the segment is FF: leave it to the bytes past the file.
    return host_image(driver.build()).rstrip(b"\xff")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default=str(HERE / "driver.img"))
    parser.add_argument("--check", action="store_true")
    options = parser.parse_args()
    image = build()
    output = Path(options.output)
    status = write_or_check(image, output, options.check, Path(__file__).name)
    if not options.check:
        print(f"{output}: {len(image)} bytes")
    return status


if __name__ == "__main__":
    sys.exit(main())
