#!/usr/bin/env python3
"""rteview and tarvo on standard streams that are closed, full or broken.

    streams.py --rteview PATH --tarvo PATH --image PATH

- A report that cannot be written out (standard output on /dev/full, or a
  pipe whose reader has gone) ends rteview and `tarvo /I` with status 1; on
  a full device they say why on standard error, on a broken pipe nothing.
  A conversion, whose product is the file, is not affected.
- With descriptors 0, 1 and 2 closed, the programs stand /dev/null in for
  them: no file they open takes a standard stream's number, so no message
  lands in the output file.
- Where /dev/null cannot be opened for a closed descriptor (a private mount
  namespace hides /dev), the run ends with status 1 before doing anything.
  That case is skipped, with a line saying so, where no mount namespace can
  be made.

Each case runs in a fresh temporary directory; the memory image is read
where it stands.
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import (Report, compare_bytes, compare_directory,  # noqa: E402
                   compare_status, compare_text, regular_files)
from exe_builder import exe, pattern  # noqa: E402

TIMEOUT_SECONDS = 300  # only a guard against a hang, on a busy machine too
BANNER = b"tarvo version 1.04 - EXE to COM/BIN converter\n"
WARNING = b"tarvo warning: COM file, initial IP not 100H\n"
IMAGE = pattern(0x300, 7)
ENTERED_AT_0 = exe(IMAGE, initial_ip=0)  # a COM output of it warns
FULL = "No space left on device"


def full_device_message(program: str) -> str:
    """What `program` says when its report meets a full device."""
    return f"{program}: can't write standard output: {FULL}\n"


def run(argv: list[str], directory: Path, stdout, closed=()) -> tuple[bytes, int]:
    """Runs a program with `stdout` as its standard output and the
    descriptors in `closed` closed; gives (stderr, status)."""
    def close_descriptors():
        for fd in closed:
            os.close(fd)
    with tempfile.TemporaryFile(dir=directory.parent) as err:
        completed = subprocess.run(
            argv, cwd=directory, stdin=subprocess.DEVNULL, stdout=stdout,
            stderr=err, preexec_fn=close_descriptors if closed else None,
            timeout=TIMEOUT_SECONDS, check=False)
        err.seek(0)
        return err.read(), completed.returncode


def broken_pipe():
    """The writing end of a pipe whose reader has gone, deterministically:
    the reading end is closed before the program starts."""
    reader, writer = os.pipe()
    os.close(reader)
    return writer


def check_run(argv, directory, stdout, stderr: bytes, status: int, closed=()):
    err, code = run(argv, directory, stdout, closed)
    return compare_text("stderr", stderr, err) + compare_status(status, code)


def lost_reports(report: Report, rteview: str, tarvo: str, image: str,
                 scratch: Path) -> None:
    have_full = os.path.exists("/dev/full")
    # The answer to --help or --version is all such a run is for, as a
    # report is.
    for program, argv in (("rteview", [rteview, "0x60", image]),
                          ("tarvo", [tarvo, "/I", "prog"]),
                          ("rteview", [rteview, "--help"]),
                          ("rteview", [rteview, "--version"]),
                          ("tarvo", [tarvo, "--help"]),
                          ("tarvo", [tarvo, "-I", "--version", "prog"])):
        directory = Path(tempfile.mkdtemp(dir=scratch))
        (directory / "prog.exe").write_bytes(ENTERED_AT_0)
        run_name = " ".join([program] + [a for a in argv[1:] if a != image])
        if have_full:
            with open("/dev/full", "wb") as full:
                report.add("lost report", f"{run_name} to a full device",
                           check_run(argv, directory, full,
                                     full_device_message(program).encode(), 1))
        pipe = broken_pipe()
        try:
            report.add("lost report", f"{run_name} to a pipe nobody reads",
                       check_run(argv, directory, pipe, b"", 1))
        finally:
            os.close(pipe)
    if not have_full:
        print("SKIP lost report: no /dev/full on this machine")

    # A conversion's product is the file: a banner that cannot be written
    # changes nothing.
    for name, stdout in (("a full device", "/dev/full"), ("a pipe nobody reads", None)):
        if stdout == "/dev/full" and not have_full:
            continue
        directory = Path(tempfile.mkdtemp(dir=scratch))
        (directory / "prog.exe").write_bytes(ENTERED_AT_0)
        target = open(stdout, "wb") if stdout else None
        pipe = None if target else broken_pipe()
        try:
            problems = check_run([tarvo, "prog", "prog.bin"], directory,
                                 target if target else pipe, b"", 0)
        finally:
            if target:
                target.close()
            if pipe is not None:
                os.close(pipe)
        problems += compare_directory({"prog.exe": ENTERED_AT_0, "prog.bin": IMAGE},
                                      regular_files(directory))
        report.add("lost report", f"a conversion with its banner to {name}", problems)


def closed_streams(report: Report, rteview: str, tarvo: str, image: str,
                   scratch: Path) -> None:
    # The COM output of an image entered at 0 brings a warning on standard
    # error: with 1 and 2 closed, the output file would have taken 2.
    for closed in ((1, 2), (0, 1, 2), (2,)):
        directory = Path(tempfile.mkdtemp(dir=scratch))
        (directory / "prog.exe").write_bytes(ENTERED_AT_0)
        stdout = subprocess.DEVNULL if 1 not in closed else None
        problems = check_run([tarvo, "prog"], directory, stdout, b"", 0, closed)
        problems += compare_directory({"prog.exe": ENTERED_AT_0, "prog.com": IMAGE},
                                      regular_files(directory))
        report.add("closed streams", f"tarvo with {closed} closed", problems)

    # rteview opens the image: standard input's number must not be it, nor
    # standard output's, or the report would go nowhere and fail.
    directory = Path(tempfile.mkdtemp(dir=scratch))
    expected = subprocess.run([rteview, "0x60", image], capture_output=True,
                              timeout=TIMEOUT_SECONDS, check=False).stdout
    for closed in ((0,), (0, 2)):
        with tempfile.TemporaryFile(dir=scratch) as out:
            problems = check_run([rteview, "0x60", image], directory, out, b"", 0, closed)
            out.seek(0)
            problems += compare_bytes("stdout", expected, out.read())
        report.add("closed streams", f"rteview with {closed} closed", problems)
    report.add("closed streams", "rteview with 1 closed",
               check_run([rteview, "0x60", image], directory, None, b"", 0, (1,)))


# Hides /dev behind an empty tmpfs in a private mount namespace, then runs
# the program ($@) with standard output closed.
NO_DEV_NULL = r'''
mount -t tmpfs -o size=16k tmpfs /dev || exit 90
"$@" >&-
'''


def mounts_allowed() -> bool:
    if shutil.which("unshare") is None:
        return False
    probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs tmpfs /dev"],
                           capture_output=True, timeout=TIMEOUT_SECONDS, check=False)
    return probe.returncode == 0


def no_dev_null(report: Report, rteview: str, tarvo: str, image: str,
                scratch: Path) -> None:
    if not mounts_allowed():
        print("SKIP no /dev/null: no tmpfs can be mounted on /dev in a private "
              "mount namespace here (needs root or CAP_SYS_ADMIN)")
        return
    for program, argv in (("rteview", [rteview, "0x60", image]),
                          ("tarvo", [tarvo, "prog"])):
        directory = Path(tempfile.mkdtemp(dir=scratch))
        (directory / "prog.exe").write_bytes(ENTERED_AT_0)
        completed = subprocess.run(["unshare", "-m", "sh", "-c", NO_DEV_NULL, "no_dev_null",
                                    *argv], cwd=directory, capture_output=True,
                                   timeout=TIMEOUT_SECONDS, check=False)
        problems = compare_text("stderr", b"", completed.stderr)
        problems += compare_status(1, completed.returncode)
        # Nothing was opened, let alone written.
        problems += compare_directory({"prog.exe": ENTERED_AT_0}, regular_files(directory))
        report.add("closed streams", f"{program} where /dev/null cannot be opened",
                   problems)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rteview", required=True)
    parser.add_argument("--tarvo", required=True)
    parser.add_argument("--image", required=True)
    options = parser.parse_args()
    rteview = os.path.abspath(options.rteview)
    tarvo = os.path.abspath(options.tarvo)
    image = os.path.abspath(options.image)
    report = Report()
    with tempfile.TemporaryDirectory(prefix="streams-") as scratch:
        for part in (lost_reports, closed_streams, no_dev_null):
            part(report, rteview, tarvo, image, Path(scratch))
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
