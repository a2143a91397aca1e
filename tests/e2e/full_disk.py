#!/usr/bin/env python3
"""tarvo on Linux file systems that fill up.

    full_disk.py --tarvo PATH

Each run has a small tmpfs of its own, mounted in a private mount namespace
(unshare -m), as the directory tarvo works in. A 64 KiB image does not fit
beside an older output, though it would in its place: the run must fail with
"error writing output file", keep the older output byte for byte and leave no
file of its own. With room enough, the older output is replaced. Where mount
namespaces or tmpfs mounts are not allowed (not root, a container without the
capability), the test is skipped (status 77).
"""

from __future__ import annotations

import argparse
import os
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import Report, compare_directory, compare_status, compare_text  # noqa: E402
from exe_builder import exe, pattern  # noqa: E402
from tmpfs import mounts_allowed, on_tmpfs  # noqa: E402

SKIP = 77
BANNER = "tarvo version 1.04 - EXE to COM/BIN converter\n"
IMAGE = pattern(65536, 3)
PROG = exe(IMAGE, initial_ip=0)
OLD = pattern(48 * 1024, 5)

def check(tarvo: str, size_kib: int, expected_files: dict[str, bytes],
          stderr: str, status: int) -> list[str]:
    after, out, err, code = on_tmpfs(
        tarvo, f"size={size_kib}k", {"PROG.EXE": PROG, "PROG.BIN": OLD}, "",
        ["PROG", "PROG.BIN"])
    problems = compare_text("stdout", BANNER, out)
    problems += compare_text("stderr", stderr, err)
    problems += compare_status(status, code)
    return problems + compare_directory(expected_files, after)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvo", required=True)
    options = parser.parse_args()
    if not mounts_allowed():
        print("SKIP: no tmpfs can be mounted in a private mount namespace here "
              "(needs root or CAP_SYS_ADMIN)")
        return SKIP
    tarvo = os.path.abspath(options.tarvo)
    report = Report()
    # The input takes 68 KiB of pages, the older output 48: 160 KiB leave
    # 44 free, too few for the 64 KiB image, enough once the older output
    # were gone. 260 KiB leave room for both.
    report.add("full disk", "room only in place of the older output",
               check(tarvo, 160, {"PROG.EXE": PROG, "PROG.BIN": OLD},
                     "tarvo: error writing output file, can't convert: "
                     "No space left on device\n", 1))
    report.add("full disk", "room for the new image beside the older output",
               check(tarvo, 260, {"PROG.EXE": PROG, "PROG.BIN": IMAGE}, "", 0))
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
