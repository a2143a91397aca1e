"""tarvo cases that only DOS can run: disks that fill up, disks that are
read-only, names that only DOS resolves, less memory than a segment.

The host's file layer is not DOS's: these cases run TARVO.COM on media that
DOSBox gives real limits. A floppy is a 360 KiB FAT image mounted as A:,
where a write that does not fit comes back short with no error flag; a
CD-ROM drive refuses to create files; a plain directory mounted as C: takes
drive letters, ".\\" and names cut to 8.3 as DOS does, and a file larger
than 64 KiB asks for a seek with a high word. CAPTURE's /M gives TARVO.COM a
block smaller than 64 KiB to run in. The checks are the shared ones.
"""

from __future__ import annotations

import struct
import sys
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

from cases import ABSENT, CONSOLE_ERR_FIRST, RteviewCase, TarvoCase  # noqa: E402
from rteview_cases import MAIN  # noqa: E402
from exe_builder import exe, pattern, relocatable  # noqa: E402
from tarvo_cases import BANNER, BIG, COM_EXE, OLD, WARNING, failure  # noqa: E402

FLOPPY = "floppy"
CDROM = "cdrom"
DISK = "disk"

# A 360 KiB floppy: 512-byte sectors, clusters of 2 sectors, 1 boot sector,
# 2 FATs of 2 sectors, 7 sectors of root directory, 708 for data.
SECTOR = 512
SECTORS = 720
CLUSTER = 2 * SECTOR
DATA_CLUSTERS = (SECTORS - 1 - 2 * 2 - 7) // 2
ROOT_ENTRIES = 7 * SECTOR // 32


def blank_floppy() -> bytes:
    """A freshly formatted, empty 360 KiB FAT12 disk image."""
    boot = bytearray(SECTOR)
    boot[0:3] = b"\xEB\x3C\x90"
    boot[3:11] = b"DOSSUITE"
    struct.pack_into("<HBHBHHBHHHI", boot, 11, SECTOR, 2, 1, 2, ROOT_ENTRIES, SECTORS,
                     0xFD, 2, 9, 2, 0)
    boot[510:512] = b"\x55\xAA"
    fat = bytearray(2 * SECTOR)
    fat[0:3] = b"\xFD\xFF\xFF"
    image = bytes(boot) + bytes(fat) * 2 + bytes((SECTORS - 5) * SECTOR)
    assert len(image) == SECTORS * SECTOR
    return image


def floppy_for_full_root() -> bytes:
    """A blank floppy for a root directory that is to be filled: its first
    data cluster is marked bad and opens with a volume-label entry. DOSBox
    0.74 reads one entry past the root directory's end, into the data area;
    there it finds this entry taken, so that a root directory with all its
    entries in use takes no new name, and listings pass over it."""
    image = bytearray(blank_floppy())
    for fat in (SECTOR, 3 * SECTOR):
        image[fat + 3] = 0xF7          # cluster 2: FF7h, bad
        image[fat + 4] |= 0x0F
    data = (1 + 2 * 2 + 7) * SECTOR
    image[data:data + 12] = b"RESERVED   \x08"
    return bytes(image)


def clusters(size: int) -> int:
    return -(-size // CLUSTER)


def filler(free_clusters: int, *others: bytes) -> bytes:
    """A file that leaves `free_clusters` free beside `others` on a floppy."""
    used = sum(clusters(len(data)) for data in others)
    return bytes(CLUSTER * (DATA_CLUSTERS - used - free_clusters))


# A MediumCase's memory: what TARVO.COM needs to start, its image, bss and
# stack as its EXE's header gives them, and 32 paragraphs more, of which
# DOS's copy of the environment and its header take some 10 (9 to 16 were
# seen): about 350 bytes are left above the stack.
JUST_ENOUGH = -1


@dataclass(frozen=True)
class MediumCase:
    case: TarvoCase
    medium: str                     # FLOPPY (A:, current), CDROM or DISK (C:)
    free_after: int | None = None   # bytes free on the floppy after the run
    memory: int | None = None       # most paragraphs TARVO.COM gets to run in,
                                    # or JUST_ENOUGH
    tail: str | None = None         # the command tail, when not the usual one
    inject: str | None = None       # CAPTURE's /B:fn:n (Ctrl-C), /F:fn:n
                                    # (critical error) or /E:fn:n (error 5)
                                    # at a DOS call
    floppy: bytes | None = None     # the FLOPPY before the files are copied
                                    # to it, when not a blank one


BIG_COM = BIG[32 + 0x100:]
OLD_BIG = pattern(59 * CLUSTER, 11)
# An image behind a header of 64 KiB and more: the seek to it needs the
# high word of its offset.
FAR_IMAGE = pattern(0x300, 5)
FAR_EXE = exe(FAR_IMAGE, header_paragraphs=0x1001)


SPLIT_WORDS_EXE = relocatable(pattern(0x4100, 9), [(0x3FFF, 0)] * 8000)

# With PROG.EXE and PROG.COM, files that take every entry of the root
# directory. Each holds a zero byte: DOSBox lists on past the root
# directory's last entry into the first data cluster, where a zero byte
# reads as the end of the directory.
ROOT_FILLERS = {f"F{i:03}.BIN": b"\0" for i in range(ROOT_ENTRIES - 2)}


def same_file(output: str) -> str:
    return f"tarvo: output file {output} is the input file\n"


CASES = [
    # The 64K image needs 64 clusters; 20 are free (DOSBox reports 19). The
    # first chunk fits, the second is written only in part: the run must see
    # the short count.
    MediumCase(TarvoCase(
        "disk full while the image is written", ("prog",),
        files={"PROG.EXE": BIG, "FILL.BIN": filler(20, BIG)},
        stdout=BANNER, stderr=failure("error writing output file"), status=1,
        files_after={"PROG.COM": ABSENT}, console=CONSOLE_ERR_FIRST), FLOPPY),
    # Exactly the 64 clusters it needs, as DOSBox counts free space (one
    # cluster below what it allocates): the disk ends full, all is well.
    MediumCase(TarvoCase(
        "image that fills the free space to its last byte", ("prog",),
        files={"PROG.EXE": BIG, "FILL.BIN": filler(64 + 1, BIG)},
        stdout=BANNER, files_after={"PROG.COM": BIG_COM}), FLOPPY,
        free_after=0),
    # An older output of 59 clusters, 20 free: the new image would fit once
    # the old one were deleted, but it is not deleted before the new one is
    # complete. The run fails and the old output stays.
    MediumCase(TarvoCase(
        "room for the image only in place of the older output", ("prog",),
        files={"PROG.EXE": BIG, "PROG.COM": OLD_BIG,
               "FILL.BIN": filler(20, BIG, OLD_BIG)},
        stdout=BANNER, stderr=failure("error writing output file"), status=1),
        FLOPPY),
    # No free entry in the root directory: the new file of a name of DOS's
    # choosing cannot be made there, and the output is written in place of
    # the older one, whose entry it keeps.
    MediumCase(TarvoCase(
        "a full directory: the output written in place", ("prog",),
        files={"PROG.EXE": COM_EXE, "PROG.COM": OLD, **ROOT_FILLERS},
        stdout=BANNER, files_after={"PROG.COM": COM_EXE[32 + 0x100:]}), FLOPPY),
    MediumCase(TarvoCase(
        "output on a read-only disk", ("prog",), files={"PROG.EXE": COM_EXE},
        stderr="tarvo: can't open output file prog.com\n", stdout=BANNER,
        status=1, console=CONSOLE_ERR_FIRST), CDROM),
    MediumCase(TarvoCase(
        "image behind a header of more than 64K", ("far",),
        files={"FAR.EXE": FAR_EXE}, stdout=BANNER,
        files_after={"FAR.COM": FAR_IMAGE[0x100:]}), DISK),
    # DOS names one file in many ways; none of them may let the output's
    # creation truncate the input.
    MediumCase(TarvoCase(
        "output the input through its drive and path", ("prog.bin", "c:\\prog.bin"),
        files={"PROG.BIN": COM_EXE}, stdout=BANNER, status=1,
        stderr=same_file("c:\\prog.bin"), console=CONSOLE_ERR_FIRST), DISK),
    MediumCase(TarvoCase(
        "output the input through the current directory", ("c:prog.bin", ".\\prog.bin"),
        files={"PROG.BIN": COM_EXE}, stdout=BANNER, status=1,
        stderr=same_file(".\\prog.bin")), DISK),
    MediumCase(TarvoCase(
        "output the input by a longer extension", ("prog.bin", "prog.binary"),
        files={"PROG.BIN": COM_EXE}, stdout=BANNER, status=1,
        stderr=same_file("prog.binary")), DISK),
    MediumCase(TarvoCase(
        "output the input by a longer name", ("longname.bin", "longname1.bin"),
        files={"LONGNAME.BIN": COM_EXE}, stdout=BANNER, status=1,
        stderr=same_file("longname1.bin")), DISK),
    # DOS opens a device by its name whatever the extension: CON would have
    # the header read from the keyboard. A device is no input file.
    MediumCase(TarvoCase(
        "an input named like a device", ("con",), stdout=BANNER, status=1,
        stderr="tarvo: can't find input file con.exe\n"), DISK),
    # A program started through EXEC may get a tail without the shell's
    # leading blank: then one argument fills all 126 bytes, up to PSP:FEh,
    # and the CR stands in the PSP's last byte.
    MediumCase(TarvoCase(
        "a name that fills the command tail", ("N" * 126,),
        files={"PROG.EXE": COM_EXE}, stdout=BANNER, status=1,
        stderr=f"tarvo: file name too long: {'n' * 126}.exe\n"),
        DISK, tail="N" * 126),
    # TARVO.COM's image, bss and stack take some 29 KiB, between 400h and
    # 800h paragraphs. DOS loads a COM program into less than 64 KiB when no
    # more is free, and sets its stack at the end of that; the program must
    # run on its own stack there, and refuse to start where that stack would
    # lie beyond its memory.
    MediumCase(TarvoCase(
        "a 64K image converted in 800h paragraphs of memory", ("big",),
        files={"BIG.EXE": BIG}, stdout=BANNER, files_after={"BIG.COM": BIG_COM}),
        DISK, memory=0x800),
    MediumCase(TarvoCase(
        "too little memory for the program's stack", ("big",),
        files={"BIG.EXE": BIG}, stdout="Not enough memory\n", status=1),
        DISK, memory=0x400),
    # With less than 62 paragraphs above its stack, /S has no room for the
    # 1000 bytes of carries of the 8000 items that share the word split by
    # the end of the first 16 KiB chunk, and a piece of the table: the
    # conversion must fail as such, not write past its memory.
    MediumCase(TarvoCase(
        "no memory left for the relocation table", ("split", "split.bin", "/S:9000"),
        files={"SPLIT.EXE": SPLIT_WORDS_EXE}, stdout=BANNER, status=1,
        stderr=failure("unknown internal error"),
        files_after={"SPLIT.BIN": ABSENT}),
        DISK, memory=JUST_ENOUGH),
]


# Ctrl-C and critical errors, which DOSBox does not raise itself: CAPTURE
# raises them at a chosen DOS call of TARVO.COM, as DOS would. PROG.COM is
# an older output throughout, which must survive every one of them.
INTERRUPTED = ("prog",)
INTERRUPTED_FILES = {"PROG.EXE": BIG, "PROG.COM": OLD}


def interrupted(name: str, inject: str, stdout: str = "", stderr: str = "",
                status: int = 1, files_after=None) -> MediumCase:
    return MediumCase(TarvoCase(
        name, INTERRUPTED, files=INTERRUPTED_FILES, stdout=stdout,
        stderr=stderr, status=status, files_after=files_after or {}),
        DISK, inject=inject)


CASES += [
    # Ctrl-C ends the run with status 1 at once, without the banner, and
    # removes the new file.
    interrupted("Ctrl-C at the input's open", "/B:3D:1"),
    interrupted("Ctrl-C at the header's read", "/B:3F:1"),
    interrupted("Ctrl-C in the middle of the copy", "/B:40:2"),
    # The third close: the old output's probe, the input, then the new file.
    interrupted("Ctrl-C at the new file's close", "/B:3E:3"),
    # Once the old output is being deleted, the new file takes its name
    # before the interruption ends the run.
    interrupted("Ctrl-C at the old output's deletion", "/B:41:1",
                files_after={"PROG.COM": BIG_COM}),
    interrupted("Ctrl-C at the rename", "/B:56:1",
                files_after={"PROG.COM": BIG_COM}),
    # A critical error fails the request that met it (int 24h answered with
    # Fail), and the run reports it as that failure.
    interrupted("critical error at the input's open", "/F:3D:1", stdout=BANNER,
                stderr="tarvo: can't find input file prog.exe\n"),
    interrupted("critical error at the new file's creation", "/F:5A:1",
                stdout=BANNER, stderr="tarvo: can't open output file prog.com\n"),
    interrupted("critical error at the header's read", "/F:3F:1", stdout=BANNER,
                stderr=failure("error reading EXE header")),
    interrupted("critical error in the middle of the copy", "/F:40:3",
                stdout=BANNER, stderr=failure("error writing output file")),
    interrupted("critical error at the new file's close", "/F:3E:3",
                stdout=BANNER, stderr=failure("error writing output file")),
]

assert clusters(len(BIG_COM)) == 64


# Where no new file can be made beside the output, an older output is
# written in place: until every check has passed it keeps its bytes, and a
# conversion leaves exactly the image in it, cut to the image's length. On
# the floppy the root directory has no free entry, its 112 all taken.


def full_root(*names: str) -> dict[str, bytes]:
    """Small files that, beside the files `names`, fill the root directory."""
    count = ROOT_ENTRIES - len(names)
    return {f"F{i:03}.DAT": b"f" for i in range(count)}


OLD_LONG = pattern(0x800, 13)   # longer than COM_EXE's image: the cut shows
RELOCATED_COM = relocatable(pattern(0x300), [(4, 0)], initial_ip=0x100)
FULL_ROOT = full_root("PROG.EXE", "PROG.COM")
FULL_ROOT_FLOPPY = floppy_for_full_root()

# DOSBox 0.74 cuts no file on a FAT image where a write of 0 bytes asks it
# to, as DOS does: the conversions in place run on drive C:, a directory of
# the host, where 5Ah is made to fail as a full directory fails it.
NO_ROOM = "/E:5A:1"

CASES += [
    MediumCase(TarvoCase(
        "conversion in place of a longer older output", ("prog",),
        files={"PROG.EXE": COM_EXE, "PROG.COM": OLD_LONG},
        stdout=BANNER, files_after={"PROG.COM": COM_EXE[32 + 0x100:]}), DISK,
        inject=NO_ROOM),
    MediumCase(TarvoCase(
        "empty image in place of an older output", ("prog", "prog.bin"),
        files={"PROG.EXE": exe(b"", initial_ip=0), "PROG.BIN": OLD_LONG},
        stdout=BANNER, files_after={"PROG.BIN": b""}), DISK, inject=NO_ROOM),
    MediumCase(TarvoCase(
        "refused EXE over an older output where no new name fits", ("prog",),
        files={"PROG.EXE": RELOCATED_COM, "PROG.COM": OLD_LONG},
        stdout=BANNER, stderr=failure("EXE has relocatable items"), status=1),
        DISK, inject=NO_ROOM),
    # Without an older file, the output itself is made: the conversion
    # leaves it, a refusal removes it.
    MediumCase(TarvoCase(
        "new output made in place", ("prog",), files={"PROG.EXE": COM_EXE},
        stdout=BANNER, files_after={"PROG.COM": COM_EXE[32 + 0x100:]}), DISK,
        inject=NO_ROOM),
    MediumCase(TarvoCase(
        "refused EXE where a new output is made in place", ("prog",),
        files={"PROG.EXE": RELOCATED_COM}, stdout=BANNER,
        stderr=failure("EXE has relocatable items"), status=1), DISK,
        inject=NO_ROOM),
    MediumCase(TarvoCase(
        "refused EXE over an older output in a full root directory", ("prog",),
        files={"PROG.EXE": RELOCATED_COM, "PROG.COM": OLD_LONG, **FULL_ROOT},
        stdout=BANNER, stderr=failure("EXE has relocatable items"), status=1),
        FLOPPY, floppy=FULL_ROOT_FLOPPY),
    MediumCase(TarvoCase(
        "no signature over an older output in a full root directory", ("prog",),
        files={"PROG.EXE": b"ZM" + bytes(60), "PROG.COM": OLD_LONG, **FULL_ROOT},
        stdout=BANNER, stderr=failure("invalid EXE file signature"), status=1),
        FLOPPY, floppy=FULL_ROOT_FLOPPY),
    # With /S the relocation table is checked whole before the first byte
    # of the image is written over the older output.
    MediumCase(TarvoCase(
        "relocation item outside the image, in a full root directory",
        ("prog", "prog.com", "/S:1"),
        files={"PROG.EXE": relocatable(pattern(100), [(0, 0), (99, 0)],
                                       initial_ip=0),
               "PROG.COM": OLD_LONG, **FULL_ROOT},
        stdout=BANNER, status=1,
        stderr=WARNING + failure("relocation item outside image")), FLOPPY,
        floppy=FULL_ROOT_FLOPPY),
    # Written over in place, and the copy fails (the disk fills up): the
    # older output is lost, but no half-written file is left in its place.
    MediumCase(TarvoCase(
        "disk full while an older output is written over in place", ("prog",),
        files={"PROG.EXE": BIG, "PROG.COM": OLD,
               **full_root("PROG.EXE", "PROG.COM", "FILL.BIN"),
               "FILL.BIN": bytes(CLUSTER * (DATA_CLUSTERS - 1 - 20 - clusters(len(BIG))
                                            - 1 - (ROOT_ENTRIES - 3)))},
        stdout=BANNER, stderr=failure("error writing output file"), status=1,
        files_after={"PROG.COM": ABSENT}), FLOPPY, floppy=FULL_ROOT_FLOPPY),
    # No older file and no room for a new one: nothing to write to.
    MediumCase(TarvoCase(
        "new output in a full root directory", ("prog",),
        files={"PROG.EXE": COM_EXE, **full_root("PROG.EXE")},
        stdout=BANNER, stderr="tarvo: can't open output file prog.com\n",
        status=1), FLOPPY, floppy=FULL_ROOT_FLOPPY),
]


# rteview cases that only DOS can run, each with the most paragraphs
# RTEVIEW.COM gets to run in (CAPTURE's /M).
@dataclass(frozen=True)
class MemoryCase:
    case: RteviewCase
    memory: int


RTEVIEW_CASES = [
    # RTEVIEW.COM's image, bss and stack take some 8 KiB: in 4 KiB its
    # stack would lie beyond its memory, and it must refuse to start.
    MemoryCase(RteviewCase("too little memory for RTEVIEW.COM's stack",
                           ("0x60",), MAIN, "Not enough memory\n", 1),
               memory=0x100),
]
