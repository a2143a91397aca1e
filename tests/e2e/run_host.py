#!/usr/bin/env python3
"""Runs the end-to-end case tables against the host builds of the programs.

    run_host.py --rteview PATH [--tarvo PATH] [--prefix COMMAND] [--crlf]
                [--unicode] [--rules linux|windows] [-k TEXT] [--keep]

Each case runs in a fresh temporary directory.  A table is run when its
program is given.  --prefix runs each program through COMMAND (split as
the shell would), such as Wine for the Windows programs; with --crlf every
line the programs write must end in CR LF, as on Windows, and is checked
as if it ended in "\n".  With --unicode the program takes its arguments
as characters (Windows): a case whose arguments hold bytes beyond ASCII,
which only a byte-wise command line passes as they are, is skipped.  With
--rules windows a tarvo case is held to its Windows fields (options as on
DOS, names as on Linux) rather than its Linux ones.  Ends with "N passed, M failed" and a non-zero status on
any failure.
"""

from __future__ import annotations

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, str(Path(__file__).resolve().parent))

import cases  # noqa: E402
from cases import (DIRECTORY, IMAGE, IMAGE_NAME, MISSING_IMAGE,  # noqa: E402
                   MISSING_IMAGE_NAME, NO_IMAGE, UNREADABLE_IMAGE,
                   UNREADABLE_IMAGE_NAME, HardLink, Report, RteviewCase,
                   TarvoCase)
from memory_image import host_image  # noqa: E402

TIMEOUT_SECONDS = 300  # a guard against a hang, on a busy machine too

# Set from the command line: the command that runs each program, and
# whether its lines end in CR LF.
PREFIX: list[bytes] = []
CRLF = False
WINDOWS_RULES = False  # the tables' Windows fields, not their Linux ones


def argv_bytes(program: str, args) -> list[bytes]:
    # Arguments are bytes, as DOS passes them: latin-1 keeps each one.
    return PREFIX + [os.fsencode(program)] + [a.encode("latin-1") for a in args]


def lines_ended_in_lf(label: str, data: bytes) -> bytes:
    """With --crlf, the text with CR LF turned into "\n"; raises when a
    line ends otherwise."""
    if not CRLF:
        return data
    text = data.replace(b"\r\n", b"\n")
    if b"\r" in text or text.replace(b"\n", b"\r\n") != data:
        raise RuntimeError(f"{label}: line ends other than CR LF: {data!r}")
    return text


def run(argv: list[bytes], directory: Path, merge: bool = False):
    """Runs a program; gives (stdout, stderr, status), or raises."""
    completed = subprocess.run(
        argv, cwd=directory, stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT if merge else subprocess.PIPE,
        timeout=TIMEOUT_SECONDS, check=False)
    status = completed.returncode
    if status < 0:
        raise RuntimeError(f"killed by signal {-status}")
    return (lines_ended_in_lf("standard output", completed.stdout),
            lines_ended_in_lf("standard error", completed.stderr or b""), status)


def run_rteview_case(program: str, case: RteviewCase, directory: Path):
    segment = case.driver.host_segment if case.driver else 0
    args = list(case.args)
    image = {IMAGE: IMAGE_NAME, MISSING_IMAGE: MISSING_IMAGE_NAME,
             UNREADABLE_IMAGE: UNREADABLE_IMAGE_NAME}.get(case.host_image)
    if case.host_image == IMAGE:
        (directory / IMAGE_NAME).write_bytes(
            host_image(case.driver) if case.image_bytes is None
            else case.image_bytes)
    elif case.host_image == UNREADABLE_IMAGE:
        (directory / UNREADABLE_IMAGE_NAME).mkdir()
    elif case.host_image != NO_IMAGE and case.host_image != MISSING_IMAGE:
        return [f"unknown host_image {case.host_image!r}"]
    if image is not None and args:
        args.insert(1, image)
    stdout, stderr, status = run(argv_bytes(program, args), directory)
    return cases.check_rteview(case, segment, stdout, stderr, status)


def prepare_files(case: TarvoCase, directory: Path) -> None:
    links = []
    for name, content in case.files.items():
        path = directory / name
        if content is DIRECTORY:
            path.mkdir()
        elif isinstance(content, HardLink):
            links.append((path, directory / content.target))
        elif isinstance(content, bytes):
            path.write_bytes(content)
        else:
            raise ValueError(f"{name}: unknown content {content!r}")
    for path, target in links:
        os.link(target, path)


def run_tarvo_case(program: str, case: TarvoCase, root: Path):
    case = cases.on_windows(case) if WINDOWS_RULES else cases.on_linux(case)
    directory = root / "separate"
    directory.mkdir()
    prepare_files(case, directory)
    before = cases.regular_files(directory)
    stdout, stderr, status = run(argv_bytes(program, case.args), directory)
    problems = cases.check_tarvo(case, stdout, stderr, status, before,
                                 cases.regular_files(directory))
    if cases.expected_console(case) is not None:
        # Again from the start, both streams into one pipe.
        merged = root / "merged"
        merged.mkdir()
        prepare_files(case, merged)
        console, _, _ = run(argv_bytes(program, case.args), merged,
                            merge=True)
        problems += cases.check_console(case, console)
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rteview", help="the rteview program")
    parser.add_argument("--tarvo", help="the tarvo program")
    parser.add_argument("--prefix", default="",
                        help="a command that runs each program (wine)")
    parser.add_argument("--crlf", action="store_true",
                        help="the programs end their lines in CR LF")
    parser.add_argument("--unicode", action="store_true",
                        help="arguments are characters, not bytes")
    parser.add_argument("--rules", choices=["linux", "windows"], default="linux",
                        help="whose command-line rules the program follows")
    parser.add_argument("-k", dest="only", default="",
                        help="run only the cases whose name holds this text")
    parser.add_argument("--keep", action="store_true",
                        help="keep the directories of failed cases")
    options = parser.parse_args()
    global PREFIX, CRLF
    PREFIX = [os.fsencode(word) for word in shlex.split(options.prefix)]
    CRLF = options.crlf
    global WINDOWS_RULES
    WINDOWS_RULES = options.rules == "windows"

    report = Report()
    tables = []
    if options.rteview:
        tables.append(("rteview", options.rteview, run_rteview_case))
    if options.tarvo:
        tables.append(("tarvo", options.tarvo, run_tarvo_case))
    if not tables:
        parser.error("give --rteview and/or --tarvo")

    for table, program, run_case in tables:
        table_cases = cases.load_table(f"{table}_cases")
        for problem in cases.table_problems(table_cases):
            report.add(table, "table", [problem])
        for case in table_cases:
            if options.only not in case.name:
                continue
            if options.unicode and not all(arg.isascii() for arg in case.args):
                print(f"skip {table}: {case.name} (bytes beyond ASCII)")
                continue
            directory = Path(tempfile.mkdtemp(prefix=f"e2e_{table}_"))
            try:
                problems = run_case(os.path.abspath(program), case, directory)
            except (OSError, RuntimeError, ValueError,
                    subprocess.TimeoutExpired) as error:
                problems = [f"could not run: {error}"]
            report.add(table, case.name, problems)
            if problems and options.keep:
                print(f"    kept in {directory}")
            else:
                shutil.rmtree(directory, ignore_errors=True)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
