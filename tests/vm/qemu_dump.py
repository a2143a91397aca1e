#!/usr/bin/env python3
"""Boots a real virtual machine, dumps its memory both ways QEMU can, and
checks that rteview reports the driver in each as in the example image.

    qemu_dump.py --qemu PATH --boot-sector FILE --rteview PATH
                 --example IMAGE [--keep] [--trimmed-dump FILE]

The floppy is the boot sector (boot_sector.cc) and, from its second sector
on, the example image's bytes from the driver's segment on; the boot sector
loads them there and points the driver's vector at its handler, both taken
from the example image, then halts. The monitor, on a socket in the scratch
directory, waits for the vector, stops the machine, and saves memory with
`pmemsave` (a raw image) and `dump-guest-memory` (an ELF core file).

--trimmed-dump writes the core file cut down to its headers, its notes and
the first TRIMMED_BYTES of memory, its program headers rewritten to the
bytes kept: the fuzz target of the viewer starts from such a file
(tests/fuzz/make_seeds.py).

Ends with status 0 when the three reports are the same, 1 when not, and 77
(skipped, with a line that says why) where QEMU cannot run here.
"""

from __future__ import annotations

import argparse
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SKIPPED = 77
# Guards against a hang only: a boot takes a second or two, even at load.
DEADLINE_SECONDS = 240
INTERRUPT = 0x60
SECTOR = 512
FLOPPY_SIZE = 1474560
# Where boot_sector.ld puts the parameters: five words.
PARAMETERS_AT = 0x1F0
SECTORS_MAX = 17
REAL_MODE_LIMIT = 0x110000
# The vector table's page and the driver's.
TRIMMED_BYTES = 0x2000


def floppy(boot_sector: bytes, example: bytes) -> bytes:
    vector = INTERRUPT * 4
    offset = int.from_bytes(example[vector:vector + 2], "little")
    segment = int.from_bytes(example[vector + 2:vector + 4], "little")
    driver = example[segment * 16:]
    sectors = -(-len(driver) // SECTOR)
    if len(boot_sector) != SECTOR or not 0 < sectors <= SECTORS_MAX:
        raise SystemExit(f"boot sector of {len(boot_sector)} bytes, "
                         f"driver of {sectors} sectors")
    parameters = b"".join(v.to_bytes(2, "little") for v in
                          (INTERRUPT, offset, segment, segment, sectors))
    sector = bytearray(boot_sector)
    sector[PARAMETERS_AT:PARAMETERS_AT + len(parameters)] = parameters
    image = bytes(sector) + driver
    return image + bytes(FLOPPY_SIZE - len(image)), offset, segment


class Monitor:
    """QEMU's human monitor on a Unix socket: a command, then its answer up
    to the next prompt."""

    PROMPT = b"(qemu) "

    def __init__(self, path: Path, deadline: float):
        self.deadline = deadline
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(str(path))
        self.buffer = b""
        self.answer()  # the greeting

    def answer(self) -> str:
        while self.PROMPT not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("the monitor did not answer")
            self.socket.settimeout(left)
            data = self.socket.recv(65536)
            if not data:
                raise ConnectionError("the monitor closed")
            self.buffer += data
        text, _, self.buffer = self.buffer.partition(self.PROMPT)
        # The monitor echoes the command and redraws it with terminal codes.
        return re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", text.decode("latin-1"))

    def command(self, line: str) -> str:
        self.socket.sendall(line.encode() + b"\n")
        return self.answer()


# The most bytes of a Unix socket's path (sun_path holds 108 with its NUL).
SOCKET_PATH_MAX = 107


def socket_directory(scratch: Path) -> Path:
    """Where the monitor's socket goes: the scratch directory, unless its
    path (in the build tree, as the tests' temporary directory is) is too
    long for a socket; then a directory of its own in /tmp."""
    if len(os.fsencode(scratch / "monitor.sock")) <= SOCKET_PATH_MAX:
        return scratch
    return Path(tempfile.mkdtemp(prefix="qemu_dump_", dir="/tmp"))


def start_qemu(qemu: str, scratch: Path, disk: Path, sockets: Path):
    sock = sockets / "monitor.sock"
    argv = [qemu, "-nodefaults", "-display", "none", "-machine", "pc",
            "-m", "16", "-no-reboot",
            "-drive", f"file={disk},format=raw,if=floppy,index=0",
            "-boot", "a",
            "-monitor", f"unix:{sock},server=on,wait=off"]
    log = open(scratch / "qemu.log", "wb")
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, cwd=scratch)
    return process, sock


def connect(process, sock: Path, deadline: float) -> Monitor | None:
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None
        if sock.exists():
            try:
                return Monitor(sock, deadline)
            except (ConnectionRefusedError, FileNotFoundError):
                pass
        time.sleep(0.1)
    raise TimeoutError("QEMU's monitor never came up")


def wait_for_vector(monitor: Monitor, offset: int, segment: int,
                    deadline: float) -> None:
    want = [offset, segment]
    seen = None
    while time.monotonic() < deadline:
        answer = monitor.command(f"xp /2hx {INTERRUPT * 4:#x}")
        words = re.findall(r"0x([0-9a-fA-F]{4})\b", answer.split(":", 1)[-1])
        seen = [int(w, 16) for w in words[:2]]
        if seen == want:
            return
        time.sleep(0.2)
    raise TimeoutError(f"the guest never laid out the driver (vector {seen})")


def trimmed(core: bytes, keep: int) -> bytes:
    """An ELF64 core (as QEMU writes it) cut down to its headers and notes
    and the first `keep` bytes of the range at address 0; the other ranges
    keep no bytes and cover no memory."""
    def field(at: int, width: int) -> int:
        return int.from_bytes(core[at:at + width], "little")
    table, size, count = field(32, 8), field(54, 2), field(56, 2)
    headers = [table + i * size for i in range(count)]
    loads = [h for h in headers if field(h, 4) == 1]
    out = bytearray(core[:min(field(h + 8, 8) for h in loads)])
    for h in loads:
        offset, physical, file_size = field(h + 8, 8), field(h + 24, 8), field(h + 32, 8)
        kept = core[offset:offset + min(keep, file_size)] if physical == 0 else b""
        for at, value in ((8, len(out)), (32, len(kept)), (40, len(kept))):
            out[h + at:h + at + 8] = value.to_bytes(8, "little")
        out += kept
    return bytes(out)


def rteview(program: str, image: Path, piped: bool = False) -> tuple[bytes, int]:
    """The report on `image`, named or (`piped`) written to a pipe that
    rteview reads as /dev/stdin."""
    done = subprocess.run([program, f"{INTERRUPT:#x}",
                           "/dev/stdin" if piped else str(image)],
                          input=image.read_bytes() if piped else None,
                          stdin=None if piped else subprocess.DEVNULL,
                          capture_output=True, timeout=60, check=False)
    return done.stdout + done.stderr, done.returncode


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--qemu", default="")
    parser.add_argument("--boot-sector", required=True)
    parser.add_argument("--rteview", required=True)
    parser.add_argument("--example", required=True)
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--trimmed-dump")
    options = parser.parse_args()
    if not options.qemu or not os.access(options.qemu, os.X_OK):
        print("qemu-system-i386 not found (Debian package qemu-system-x86): "
              "skipped")
        return SKIPPED

    example = Path(options.example).read_bytes()
    disk_bytes, offset, segment = floppy(
        Path(options.boot_sector).read_bytes(), example)
    scratch = Path(tempfile.mkdtemp(prefix="qemu_dump_"))
    sockets = socket_directory(scratch)
    process = None
    try:
        disk = scratch / "floppy.img"
        disk.write_bytes(disk_bytes)
        deadline = time.monotonic() + DEADLINE_SECONDS
        process, sock = start_qemu(options.qemu, scratch, disk, sockets)
        monitor = connect(process, sock, deadline)
        if monitor is None:
            log = (scratch / "qemu.log").read_text(errors="replace").strip()
            print(f"QEMU cannot run here (status {process.returncode}: "
                  f"{log[-300:]}): skipped")
            return SKIPPED
        wait_for_vector(monitor, offset, segment, deadline)
        raw = scratch / "memory.img"
        core = scratch / "memory.elf"
        for command in ("stop", f'pmemsave 0 {REAL_MODE_LIMIT:#x} "{raw}"',
                        f'dump-guest-memory "{core}"'):
            answer = monitor.command(command)
            lines = [line for line in answer.splitlines()[1:] if line.strip()]
            if lines:
                print(f"{command}: {' '.join(lines)}")
                return 1
        monitor.socket.sendall(b"quit\n")
        process.wait(timeout=max(1.0, deadline - time.monotonic()))

        expected = rteview(options.rteview, Path(options.example))
        failures = 0
        for image, piped in ((raw, False), (core, False), (core, True)):
            got = rteview(options.rteview, image, piped)
            if got != expected:
                failures += 1
                print(f"--- {image.name}{' through a pipe' if piped else ''}: "
                      f"status {got[1]}, expected "
                      f"{expected[1]}\n{got[0].decode(errors='replace')}"
                      f"--- expected\n{expected[0].decode(errors='replace')}")
        if expected[1] != 0:
            failures += 1
            print(f"the example image gives status {expected[1]}")
        if options.trimmed_dump:
            Path(options.trimmed_dump).write_bytes(
                trimmed(core.read_bytes(), TRIMMED_BYTES))
        header = core.read_bytes()[:20]
        print(f"{raw.name}: {raw.stat().st_size} bytes; {core.name}: "
              f"{core.stat().st_size} bytes, ELF class {header[4]}, "
              f"machine {int.from_bytes(header[18:20], 'little')}")
        print("same report on both dumps (the core also through a pipe) as on "
              "the example image"
              if failures == 0 else f"{failures} failed")
        return 1 if failures else 0
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        if sockets != scratch:
            shutil.rmtree(sockets, ignore_errors=True)
        if options.keep:
            print(f"kept {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
