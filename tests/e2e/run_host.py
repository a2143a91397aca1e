#!/usr/bin/env python3
"""Runs the end-to-end case tables against the host builds of the programs.

    run_host.py --rteview PATH [--tarvo PATH] [-k TEXT] [--keep]

Each case runs in a fresh temporary directory.  A table is run when its
program is given.  Ends with "N passed, M failed" and a non-zero status on
any failure.
"""

from __future__ import annotations

import argparse
import os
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


def argv_bytes(program: str, args) -> list[bytes]:
    # Arguments are bytes, as DOS passes them: latin-1 keeps each one.
    return [os.fsencode(program)] + [a.encode("latin-1") for a in args]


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
    return completed.stdout, completed.stderr or b"", status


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
    case = cases.on_linux(case)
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
    parser.add_argument("-k", dest="only", default="",
                        help="run only the cases whose name holds this text")
    parser.add_argument("--keep", action="store_true",
                        help="keep the directories of failed cases")
    options = parser.parse_args()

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
