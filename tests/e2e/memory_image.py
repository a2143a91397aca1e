"""A resident driver's memory for rteview, and host memory images of it.

A driver is an interrupt number, its handler's offset and the full 64 KiB of
the handler's segment.  Nothing in it depends on the segment's number: on the
host the segment is placed at a chosen paragraph of a memory image; on DOS a
resident stand-in loads the same 64 KiB into a segment of its own and hooks
the interrupt.  All offsets wrap within the segment, as the viewer's do.
"""

from __future__ import annotations

import struct
from dataclasses import dataclass

SEGMENT_SIZE = 0x10000
VECTOR_TABLE_SIZE = 256 * 4
# The lowest segment whose 64 KiB clear the vector table.
LOWEST_SEGMENT = VECTOR_TABLE_SIZE // 16
# Where the host puts a driver unless a case says otherwise.
DEFAULT_HOST_SEGMENT = 0x5A3C

ROUTE_ENTRY_SIZE = 25


@dataclass(frozen=True)
class Driver:
    """What a case installs: the vector and the handler's whole segment."""

    interrupt: int
    handler: int
    segment_bytes: bytes
    host_segment: int = DEFAULT_HOST_SEGMENT

    def __post_init__(self) -> None:
        if not 0 <= self.interrupt <= 255:
            raise ValueError(f"interrupt {self.interrupt} out of range")
        if not 0 <= self.handler <= 0xFFFF:
            raise ValueError(f"handler offset {self.handler:#x} out of range")
        if len(self.segment_bytes) != SEGMENT_SIZE:
            raise ValueError("a driver's segment is 64 KiB")
        if not LOWEST_SEGMENT <= self.host_segment <= 0xFFFF:
            raise ValueError(f"host segment {self.host_segment:#x} overlaps "
                             "the vector table")


def route_entry(ether, net, node, gate, type_, age) -> bytes:
    """One 25-byte RouteEntry.  Addresses are byte sequences or texts of
    two-digit hexadecimal numbers joined by colons ("02:60:8c:00:00:01")."""
    def address(value, length):
        if isinstance(value, str):
            value = bytes(int(part, 16) for part in value.split(":"))
        value = bytes(value)
        if len(value) != length:
            raise ValueError(f"address {value.hex(':')} is not {length} bytes")
        return value

    return (address(ether, 6) + address(net, 4) + address(node, 6) +
            address(gate, 6) + struct.pack("<BH", type_, age))


class DriverBuilder:
    """Builds a driver's segment: fill byte, entry and signature, blocks."""

    def __init__(self, interrupt: int = 0x60, handler: int = 0x0100,
                 fill: int = 0x00, host_segment: int = DEFAULT_HOST_SEGMENT,
                 signature: bytes | None = b"PKT DRVR\0"):
        self.interrupt = interrupt
        self.handler = handler
        self.host_segment = host_segment
        self.memory = bytearray([fill]) * SEGMENT_SIZE
        self.put_entry()
        if signature is not None:
            self.put(handler + 3, signature)

    def put(self, offset: int, data: bytes) -> int:
        """Writes `data` from `offset`, wrapping at the segment's end; gives
        the offset after it."""
        for i, byte in enumerate(data):
            self.memory[(offset + i) % SEGMENT_SIZE] = byte
        return (offset + len(data)) % SEGMENT_SIZE

    def put_word(self, offset: int, value: int) -> int:
        return self.put(offset, struct.pack("<H", value & 0xFFFF))

    def put_dword(self, offset: int, value: int) -> int:
        return self.put(offset, struct.pack("<I", value & 0xFFFFFFFF))

    def put_entry(self) -> None:
        """A handler that returns at once: a near jump back to an IRET just
        before the entry, so the 3 bytes before the signature are code."""
        self.put(self.handler - 1, b"\xCF")          # iret
        self.put(self.handler, b"\xE9\xFC\xFF")      # jmp handler-1

    def route_table(self, at: int, entries=(), count: int | None = None,
                    end: int | None = None, signature: bytes = b"RTE_TABL\0"
                    ) -> int:
        """A route table block at `at`: the signature, the slot count (signed
        8-bit; default the number of entries), the entries from the table's
        start and the end word after `count` slots (default: just after the
        entries).  Gives the table's start offset."""
        count = len(entries) if count is None else count
        if not -128 <= count <= 127:
            raise ValueError(f"slot count {count} out of range")
        self.put(at, signature)
        self.put(at + 9, struct.pack("<b", count))
        table = (at + 10) % SEGMENT_SIZE
        for k, entry in enumerate(entries):
            if len(entry) != ROUTE_ENTRY_SIZE:
                raise ValueError("a route entry is 25 bytes")
            self.put(table + ROUTE_ENTRY_SIZE * k, entry)
        if end is None:
            end = table + ROUTE_ENTRY_SIZE * len(entries)
        self.put_word(table + ROUTE_ENTRY_SIZE * count, end)
        return table

    def stats(self, at: int, queue_full: int = 0, route_drops: int = 0,
              send_cache_misses: int = 0, receive_cache_misses: int = 0,
              loops: int = 0, total_route_lookups: int = 0,
              signature: bytes = b"IPXSTAT\0") -> None:
        """A statistics block at `at`."""
        self.put(at, signature)
        for k, value in enumerate((queue_full, route_drops, send_cache_misses,
                                   receive_cache_misses, loops,
                                   total_route_lookups)):
            self.put_dword(at + 8 + 4 * k, value)

    def build(self) -> Driver:
        return Driver(self.interrupt, self.handler, bytes(self.memory),
                      self.host_segment)


def host_image(driver: Driver | None, segment: int | None = None) -> bytes:
    """A raw image of real-mode memory from physical address 0: the vector
    table with the driver's vector set (all others zero), zeros up to the
    driver's segment, then its 64 KiB.  Without a driver, the zeroed vector
    table alone; every byte past an image's end reads as FF."""
    if driver is None:
        return bytes(VECTOR_TABLE_SIZE)
    segment = driver.host_segment if segment is None else segment
    image = bytearray(segment * 16) + driver.segment_bytes
    struct.pack_into("<HH", image, 4 * driver.interrupt, driver.handler,
                     segment)
    return bytes(image)
