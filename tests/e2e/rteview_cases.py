"""End-to-end cases of rteview, shared by the host and the DOS backends.

Each case installs at most one driver (memory_image.Driver) and runs rteview
with its arguments.  The host backend puts the driver's segment into a
memory image and passes the image's name after the first argument; on DOS a
resident stand-in holds the segment and the arguments after the first are
ignored anyway.  Arguments are passed byte for byte (latin-1).  Expected
texts name the segment only through {seg4} ("%4x") and {seg04} ("%04x").
"""

import struct

from cases import (IMAGE_NAME, MISSING_IMAGE, MISSING_IMAGE_NAME, NO_IMAGE,
                   UNREADABLE_IMAGE, UNREADABLE_IMAGE_NAME, RteviewCase)
from memory_image import DriverBuilder, route_entry

HEADER = ("Ether              Net          Node               Gate"
          "               Type Age\n")

E1 = route_entry("00:1b:21:3a:4f:50", "00:00:00:01", "00:1b:21:3a:4f:50",
                 "00:00:00:00:00:00", 0x01, 0)
E1_LINE = ("00:1b:21:3a:4f:50  00:00:00:01  00:1b:21:3a:4f:50  "
           "00:00:00:00:00:00   1  0\n")
E2 = route_entry("02:60:8c:12:34:56", "0a:0b:0c:0d", "02:60:8c:ab:cd:ef",
                 "00:1b:21:3a:4f:50", 0x0F, 300)
E2_LINE = ("02:60:8c:12:34:56  0a:0b:0c:0d  02:60:8c:ab:cd:ef  "
           "00:1b:21:3a:4f:50   f  300\n")
E3 = route_entry("ff:ff:ff:ff:ff:ff", "de:ad:be:ef", "00:00:00:00:00:01",
                 "02:60:8c:12:34:56", 0xA5, 65535)
E3_LINE = ("ff:ff:ff:ff:ff:ff  de:ad:be:ef  00:00:00:00:00:01  "
           "02:60:8c:12:34:56  a5  65535\n")
ZERO_LINE = ("00:00:00:00:00:00  00:00:00:00  00:00:00:00:00:00  "
             "00:00:00:00:00:00   0  0\n")


def listing(block: str, count: int, end: str, *lines: str) -> str:
    """The route listing: block and end offsets as "%4x" prints them."""
    return (f"RTE found at {{seg4}}:{block}\n"
            f"Max route entries: {count}\n"
            f"RTE end at {{seg4}}:{end}\n" + HEADER + "".join(lines))


def stats(at: str, counters: tuple, ratio: str) -> str:
    """The statistics report: `at` as "%04x" prints it, the six counters in
    block order, and the ratio as printed."""
    queue_full, route_drops, send, receive, loops, lookups = counters
    return (f"STATS found at {{seg04}}:{at}\n"
            "IPX stats.\n"
            f"queue full: {queue_full}\n"
            f"route drops: {route_drops}\n"
            f"send cache misses: {send}\n"
            f"receive cache misses: {receive}\n"
            f"total route lookups: {lookups}, loops: {loops}, "
            f"({ratio} loops/lookup)\n")


def elf_core(segments, elf64=True, machine=3) -> bytes:
    """An ELF core file: the header, one PT_LOAD program header for each
    (physical address, memory size, file bytes) of `segments`, then their
    bytes. Machine 3 is EM_386, as qemu-system-i386 writes."""
    header, entry = (64, 56) if elf64 else (52, 32)
    f = bytearray(header + entry * len(segments))
    f[0:7] = bytes([0x7F, ord("E"), ord("L"), ord("F"), 2 if elf64 else 1, 1, 1])
    struct.pack_into("<HHI", f, 16, 4, machine, 1)  # ET_CORE, e_machine, version
    if elf64:
        struct.pack_into("<Q", f, 32, header)       # e_phoff
        struct.pack_into("<HHH", f, 52, header, entry, len(segments))
    else:
        struct.pack_into("<I", f, 28, header)
        struct.pack_into("<HHH", f, 40, header, entry, len(segments))
    for k, (physical, memory_size, data) in enumerate(segments):
        at, data_at = header + k * entry, len(f)
        f += data
        if elf64:
            struct.pack_into("<IIQQQQQ", f, at, 1, 0, data_at, physical,
                             physical, len(data), memory_size)
        else:
            struct.pack_into("<IIIIII", f, at, 1, data_at, physical, physical,
                             len(data), memory_size)
    return bytes(f)


# Two ranges of 4 KiB, each with 256 bytes in the file; ELF64, so its
# program headers stand at 64 and 120.
ELF_BASE = elf_core([(0, 0x1000, bytes(0x100)), (0x2000, 0x1000, bytes(0x100))])


def elf_changed(at: int, value: int, width: int) -> bytes:
    """ELF_BASE with the little-endian field of `width` bytes at `at` set."""
    f = bytearray(ELF_BASE)
    f[at:at + width] = value.to_bytes(width, "little")
    return bytes(f)


COUNTERS = (2, 17, 1234, 0, 3, 4)


def main_driver(interrupt=0x60, **builder):
    """The usual driver: handler at 0100, a route table block at 0140 with
    four slots of which three are listed, the statistics block at 0200."""
    d = DriverBuilder(interrupt=interrupt, handler=0x0100, **builder)
    d.route_table(0x0140, [E1, E2, E3, bytes(25)], end=0x014A + 3 * 25)
    d.stats(0x0200, *COUNTERS)
    return d


MAIN = main_driver().build()
MAIN_LISTING = listing(" 140", 4, " 195", E1_LINE, E2_LINE, E3_LINE)
MAIN_STATS = stats("0200", COUNTERS, "0.750000")
MAIN_REPORT = MAIN_LISTING + MAIN_STATS


def driver_with(handler=0x0100, fill=0x00, **placements):
    """A driver with blocks placed by keyword: route=(at, entries, count,
    end), stats=(at, counters), extra=[(at, bytes)]."""
    d = DriverBuilder(handler=handler, fill=fill,
                      **{k: placements.pop(k) for k in ("signature",
                                                         "host_segment")
                         if k in placements})
    for at, data in placements.pop("extra", []):
        d.put(at, data)
    if "route" in placements:
        at, entries, count, end = placements.pop("route")
        d.route_table(at, entries, count=count, end=end)
    if "stats" in placements:
        at, counters = placements.pop("stats")
        d.stats(at, *counters)
    assert not placements, placements
    return d.build()


# Handler at FF00; route table block at FFE0, its table at FFEA; two entries,
# the first one's last 3 bytes wrapped to 0000, the second at 0003, the end
# word (2 slots) at 001C.  End FFF0: entry offsets climb round the whole
# segment, 2622 entries, until FFF8.  Everything else is fill (11h), so the
# listing is worked out by hand: the entries at FFEA + 25k (mod 10000h)
# that touch the handler (FEFF: an IRET, a jump, "PKT DRVR"), the
# statistics block (FF80) or the route table block (FFE0) show them.
WRAP_ROUND = driver_with(handler=0xFF00, fill=0x11,
                         route=(0xFFE0, [E2, E3], 2, 0xFFF0),
                         stats=(0xFF80, (1, 2, 3, 4, 5, 0)))
FILL_LINE = ("11:11:11:11:11:11  11:11:11:11  11:11:11:11:11:11  "
             "11:11:11:11:11:11  11  4369\n")
WRAP_ROUND_LISTING = (
    listing("ffe0", 2, "fff0") + E2_LINE + E3_LINE +
    # 001C: the end word F0 FF.
    "f0:ff:11:11:11:11  11:11:11:11  11:11:11:11:11:11  "
    "11:11:11:11:11:11  11  4369\n" +
    FILL_LINE * 2609 +
    # FEFE: the IRET, the jump back and the packet-driver signature.
    "11:cf:e9:fc:ff:50  4b:54:20:44  52:56:52:00:11:11  "
    "11:11:11:11:11:11  11  4369\n" +
    FILL_LINE * 4 +
    # FF7B and FF94: "IPXSTAT" and the counters 1 to 5 and 0.
    "11:11:11:11:11:49  50:58:53:54  41:54:00:01:00:00  "
    "00:02:00:00:00:03   0  0\n"
    "04:00:00:00:05:00  00:00:00:00  00:00:11:11:11:11  "
    "11:11:11:11:11:11  11  4369\n" +
    FILL_LINE * 2 +
    # FFDF, the last below FFF0: "RTE_TABL", the count 2 and E2's start.
    "11:52:54:45:5f:54  41:42:4c:00  02:02:60:8c:12:34  "
    "56:0a:0b:0c:0d:02  60  43916\n")


CASES = [
    # --- complete reports ---------------------------------------------------
    RteviewCase("complete report", ("0x60",), MAIN, MAIN_REPORT, 0),
    RteviewCase("arguments after the first are ignored",
                ("0x60", "0x61", "extra"), MAIN, MAIN_REPORT, 0),
    RteviewCase("segment of three digits pads with blanks and zeros",
                ("0x60",), main_driver(host_segment=0x0123).build(),
                MAIN_REPORT, 0),
    RteviewCase("segment above 1 MiB on the host",
                ("0x60",), main_driver(host_segment=0xFFFF).build(),
                MAIN_REPORT, 0),
    RteviewCase("interrupt 255", ("255",), main_driver(interrupt=0xFF).build(),
                MAIN_REPORT, 0),

    # --- the interrupt number's forms ---------------------------------------
    *[RteviewCase(f"argument {arg!r} selects 96", (arg,), MAIN, MAIN_REPORT, 0)
      for arg in ["96", "+96", "0x6x0", "0xx60", "96abc", "0x10060",
                  "0x\xb6\xb0", "0096", "  96", "\t96"]],
    *[RteviewCase(f"argument {arg!r} selects {shown}", (arg,), MAIN,
                  f"No signature at {shown}\n", 1)
      for arg, shown in [("0X60", "0"), ("0x", "0"), ("0", "0"),
                         ("0x6g", "0x6"), ("- 96", "0"), ("x60", "0"),
                         ("0x5f", "0x5f"), ("97", "0x61")]],
    *[RteviewCase(f"argument {arg!r} is refused", (arg,), MAIN,
                  f"Bad int no {shown}\n", 1)
      for arg, shown in [("256", "0x100"), ("-1", "0xffff"),
                         ("-96", "0xffa0"), ("0x1060", "0x1060"),
                         ("0xffff", "0xffff"), ("65535", "0xffff")]],
    RteviewCase("decimal arguments wrap modulo 65536", ("65632",), MAIN,
                MAIN_REPORT, 0),

    # --- the packet-driver signature ----------------------------------------
    RteviewCase("no argument", (), MAIN, "Give int no\n", 1),
    RteviewCase("no driver installed", ("0x60",), None,
                "No signature at 0x60\n", 1),
    RteviewCase("signature in lower case", ("0x60",),
                main_driver(signature=b"pkt drvr\0").build(),
                "No signature at 0x60\n", 1),
    RteviewCase("signature without its NUL", ("0x60",),
                main_driver(signature=b"PKT DRVR ").build(),
                "No signature at 0x60\n", 1),
    RteviewCase("signature at the handler itself, not at +3", ("0x60",),
                driver_with(signature=None,
                            extra=[(0x0100, b"PKT DRVR\0\0\0\0")],
                            route=(0x0140, [E1], None, None),
                            stats=(0x0200, COUNTERS)),
                "No signature at 0x60\n", 1),
    RteviewCase("signature wrapping at the segment's end", ("0x60",),
                driver_with(handler=0xFFFB, route=(0x0020, [E1], None, None),
                            stats=(0x0100, COUNTERS)),
                listing("  20", 1, "  43", E1_LINE) + stats("0100", COUNTERS,
                                                            "0.750000"), 0),

    # --- blocks missing -----------------------------------------------------
    RteviewCase("route table block missing", ("0x60",),
                driver_with(stats=(0x0200, COUNTERS)),
                "RTE not found\n" + MAIN_STATS, 1),
    RteviewCase("statistics block missing", ("0x60",),
                driver_with(route=(0x0140, [E1, E2, E3, bytes(25)], None,
                                   0x0195)),
                MAIN_LISTING + "STATS not found\n", 1),
    RteviewCase("both blocks missing", ("0x60",), driver_with(),
                "RTE not found\nSTATS not found\n", 1),
    RteviewCase("block signatures without their NUL are no blocks", ("0x60",),
                driver_with(fill=0x20,
                            extra=[(0x0140, b"RTE_TABL"),
                                   (0x0200, b"IPXSTAT"),
                                   (0x0300, b"IPXSTATS\0"),
                                   (0x0400, b"rte_tabl\0")]),
                "RTE not found\nSTATS not found\n", 1),
    RteviewCase("a later block after a false one", ("0x60",),
                driver_with(extra=[(0x0120, b"RTE_TABLE\0"),
                                   (0x0130, b"IPXSTAT!")],
                            route=(0x0140, [E1], None, None),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", 1, " 163", E1_LINE) + MAIN_STATS, 0),
    RteviewCase("false starts just before both blocks", ("0x60",),
                driver_with(extra=[(0x013B, b"RRTE_"), (0x01FD, b"IIP")],
                            route=(0x0140, [E1], None, None),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", 1, " 163", E1_LINE) + MAIN_STATS, 0),

    # --- the search window --------------------------------------------------
    RteviewCase("blocks 9999 bytes after the handler are found", ("0x60",),
                driver_with(route=(0x0100 + 9999, [E1], None, None),
                            stats=(0x0100 + 9999 - 100, COUNTERS)),
                listing("280f", 1, "2832", E1_LINE) +
                stats("27ab", COUNTERS, "0.750000"), 0),
    RteviewCase("blocks 10000 bytes after the handler are not", ("0x60",),
                driver_with(route=(0x0100 + 10000, [E1], None, None),
                            stats=(0x0100 + 10100, COUNTERS)),
                "RTE not found\nSTATS not found\n", 1),
    RteviewCase("a false start at the window's last offset", ("0x60",),
                # "RTE_TABL" itself starts at +10000, just outside.
                driver_with(extra=[(0x0100 + 9998, b"IRRTE_TABL\0")]),
                "RTE not found\nSTATS not found\n", 1),
    RteviewCase("blocks before the handler are not found", ("0x60",),
                driver_with(handler=0x0400, route=(0x0100, [E1], None, None),
                            stats=(0x0200, COUNTERS)),
                "RTE not found\nSTATS not found\n", 1),
    RteviewCase("the nearer of two blocks wins", ("0x60",),
                driver_with(extra=[(0x0800, b"RTE_TABL\0\x01" + E3 +
                                    b"\x63\x08"),
                                   (0x0180, b"IPXSTAT\0" + bytes(16) +
                                    b"\x09\0\0\0\x03\0\0\0")],
                            route=(0x0140, [E1], None, None),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", 1, " 163", E1_LINE) +
                stats("0180", (0, 0, 0, 0, 9, 3), "3.000000"), 0),
    RteviewCase("statistics block before the route table", ("0x60",),
                driver_with(stats=(0x0110, COUNTERS),
                            route=(0x0300, [E2], None, None)),
                listing(" 300", 1, " 323", E2_LINE) +
                stats("0110", COUNTERS, "0.750000"), 0),
    RteviewCase("scan wraps past the segment's end", ("0x60",),
                driver_with(handler=0xF000, stats=(0xFFFC, COUNTERS),
                            route=(0x1000, [E1, E2], None, None)),
                listing("1000", 2, "103c", E1_LINE, E2_LINE) +
                stats("fffc", COUNTERS, "0.750000"), 0),

    # --- the end offset -----------------------------------------------------
    *[RteviewCase(f"end offset {name}", ("0x60",),
                  driver_with(route=(0x0140, [E1, E2, E3], count, end),
                              stats=(0x0200, COUNTERS)),
                  listing(" 140", count, f"{end:4x}", *lines) + MAIN_STATS, 0)
      for name, count, end, lines in [
          ("equal to the table's start", 3, 0x014A, ()),
          ("below the table's start", 3, 0x0100, ()),
          ("zero", 3, 0x0000, ()),
          ("one byte into the first entry", 3, 0x014B, (E1_LINE,)),
          ("on the second entry's first byte", 3, 0x0163, (E1_LINE,)),
          ("inside the third entry", 3, 0x0190, (E1_LINE, E2_LINE, E3_LINE)),
      ]],
    RteviewCase("end offset beyond the slots lists the end word itself",
                ("0x60",),
                driver_with(route=(0x0140, [E1], 1, 0x0195),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", 1, " 195", E1_LINE,
                        "95:01:00:00:00:00  00:00:00:00  00:00:00:00:00:00  "
                        "00:00:00:00:00:00   0  0\n", ZERO_LINE) + MAIN_STATS,
                0),
    RteviewCase("no slots and entries up to the end offset", ("0x60",),
                driver_with(route=(0x0140, [], 0, 0x0163),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", 0, " 163",
                        "63:01:00:00:00:00  00:00:00:00  00:00:00:00:00:00  "
                        "00:00:00:00:00:00   0  0\n") + MAIN_STATS, 0),
    RteviewCase("negative count takes the end word before the table",
                ("0x60",),
                driver_with(handler=0x0000,
                            extra=[(0x0010, b"RTE_TABL\0\xfe" + E1 + E2),
                                   (0xFFE8, b"\x4c\x00")],
                            stats=(0x0200, COUNTERS)),
                listing("  10", -2, "  4c", E1_LINE, E2_LINE) +
                stats("0200", COUNTERS, "0.750000"), 0),
    RteviewCase("count -128 prints as such", ("0x60",),
                driver_with(route=(0x0140, [], -128, 0x0000),
                            stats=(0x0200, COUNTERS)),
                listing(" 140", -128, "   0") + MAIN_STATS, 0),
    RteviewCase("entries wrap at the segment's end and list round it",
                ("0x60",), WRAP_ROUND,
                WRAP_ROUND_LISTING + stats("ff80", (1, 2, 3, 4, 5, 0),
                                           "5.000000"), 0),

    # --- counters -----------------------------------------------------------
    *[RteviewCase(f"counters {name}", ("0x60",),
                  driver_with(route=(0x0140, [], 0, 0),
                              stats=(0x0200, counters)),
                  listing(" 140", 0, "   0") + stats("0200", counters, ratio),
                  0)
      for name, counters, ratio in [
          ("all zero", (0, 0, 0, 0, 0, 0), "0.000000"),
          ("loops without lookups", (0, 0, 0, 0, 7, 0), "7.000000"),
          ("at their largest", (0xFFFFFFFF,) * 5 + (0,), "4294967295.000000"),
          ("with the high bit set", (0x80000000, 0x80000001, 0, 0,
                                     0xFFFFFFFF, 1), "4294967295.000000"),
          ("one third", (0, 0, 0, 0, 1, 3), "0.333333"),
          ("two thirds", (0, 0, 0, 0, 2, 3), "0.666667"),
          ("loops far below lookups", (0, 0, 0, 0, 1, 0xFFFFFFFF),
           "0.000000"),
      ]],
    RteviewCase("counters wrapping at the segment's end", ("0x60",),
                driver_with(handler=0xFF00, route=(0xFF40, [], 0, 0),
                            stats=(0xFFF0, (10, 20, 30, 40, 9, 3))),
                listing("ff40", 0, "   0") +
                stats("fff0", (10, 20, 30, 40, 9, 3), "3.000000"), 0),
    # Route drops at FFFD: its high half is the word at FFFF, whose second
    # byte is at offset 0 of the same segment.
    RteviewCase("a counter straddling the segment's end", ("0x60",),
                driver_with(handler=0xFF00, route=(0xFF40, [], 0, 0),
                            stats=(0xFFF1, (10, 0x01020304, 30, 40, 9, 3))),
                listing("ff40", 0, "   0") +
                stats("fff1", (10, 0x01020304, 30, 40, 9, 3), "3.000000"), 0),

    # --- host only: the memory image ----------------------------------------
    # Beside the image, --help is a decimal number without digits: 0.
    RteviewCase("--help beside the image is interrupt 0", ("--help",), MAIN,
                "No signature at 0\n", 1),
    RteviewCase("no memory image", ("0x60",), MAIN, "Give memory image\n", 1,
                host_image=NO_IMAGE, host_only=True),
    RteviewCase("memory image missing", ("0x60",), MAIN,
                f"Can't read memory image {MISSING_IMAGE_NAME}\n", 1,
                host_image=MISSING_IMAGE, host_only=True),
    RteviewCase("memory image unreadable", ("0x60",), MAIN,
                f"Can't read memory image {UNREADABLE_IMAGE_NAME}\n", 1,
                host_image=UNREADABLE_IMAGE, host_only=True),
    RteviewCase("interrupt refused before the image is read", ("256",), MAIN,
                "Bad int no 0x100\n", 1, host_image=MISSING_IMAGE,
                host_only=True),
] + [
    # --- host only: files that look like ELF core files, or like the dump
    # formats QEMU writes besides, but cannot be read safely ---------------
    RteviewCase(f"image refused: {name}", ("0x60",), None,
                f"Can't read memory image {IMAGE_NAME}: {reason}\n", 1,
                image_bytes=image, host_only=True)
    for name, image, reason in [
        ("magic alone", b"\x7fELF", "truncated ELF header"),
        ("ELF32 header cut", elf_core([], elf64=False)[:51],
         "truncated ELF header"),
        ("class 3", elf_changed(4, 3, 1), "unknown ELF class"),
        ("big-endian", elf_changed(5, 2, 1), "not a little-endian ELF file"),
        ("an executable", elf_changed(16, 2, 2), "ELF file is not a core dump"),
        ("an ARM core", elf_changed(18, 40, 2),
         "ELF core dump of another machine than x86"),
        ("ELF32-sized program headers in ELF64", elf_changed(54, 32, 2),
         "wrong ELF program header size"),
        ("extended program header count", elf_changed(56, 0xFFFF, 2),
         "too many ELF program headers"),
        ("program headers past the end",
         elf_changed(32, len(ELF_BASE) - 100, 8),
         "ELF program headers outside the file"),
        ("more file bytes than memory", elf_changed(64 + 32, 0x1001, 8),
         "memory range longer in the file than in memory"),
        ("range past the end", elf_changed(64 + 56 + 32, 0x101, 8),
         "memory range outside the file"),
        ("overlapping ranges", elf_changed(64 + 56 + 24, 0xFFF, 8),
         "overlapping memory ranges; dump without paging (-p)"),
        ("33 ranges", elf_core([(k * 0x100, 0x100, b"") for k in range(33)]),
         "too many memory ranges"),
        ("compressed kdump", b"KDUMP   \x06",
         "compressed kdump file; dump without -z, -l or -s"),
        ("Windows crash dump", b"PAGEDU64", "Windows crash dump; dump without -w"),
    ]
]
