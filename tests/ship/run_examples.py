#!/usr/bin/env python3
"""Runs the examples of the installed documents as a user would type them.

    run_examples.py --root DIR
    run_examples.py --build DIR --cmake PATH

DIR of --root is a tree holding usr/ as the Debian package installs it (a
package unpacked with dpkg-deb -x); with --build, the build is installed
with prefix /usr into a scratch tree first. Every command line that the
installed README.md, examples/tarvo/README.md and the two manual pages
(rendered by mandoc) show after a "$ " prompt in a code block or in
EXAMPLES runs in bash, mkdir, cp and cd lines included: the lines of one
document as one session in a fresh scratch directory, in the order
written. Paths under /usr lead into the tree, paths under /tmp into a
scratch folder, and the tree's usr/bin comes first on PATH. Every line
must succeed and print nothing on standard error. Lines that need a
package manager, a disk device, DOSBox or QEMU are left out, each named.

Ends with "N passed, M failed"; status 77 (a skip) without mandoc.
"""

from __future__ import annotations

import argparse
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

PACKAGE = "rtetarvo"
SKIP_STATUS = 77
# Commands a test cannot run here: the first word of the line.
NOT_RUN = {"apt": "installs a package", "apt-get": "installs a package",
           "sudo": "runs as root", "dd": "writes a disk device",
           "dosbox": "starts DOSBox", "qemu-system-i386": "starts QEMU",
           "qemu-system-x86_64": "starts QEMU"}
# Whole lines that read what only an emulator makes.
NOT_RUN_LINES = {"rteview 96 /tmp/mem.img": "reads an image that QEMU saved",
                 "rteview 96 /tmp/mem.elf": "reads a dump that QEMU saved"}


def manual_text(page: Path) -> str:
    """The page as mandoc renders it for a terminal, without overstrikes."""
    source = page.read_bytes()
    if page.suffix == ".gz":
        source = gzip.decompress(source)
    rendered = subprocess.run(["mandoc", "-Tascii", "-Owidth=250"],
                              input=source, capture_output=True, check=True,
                              timeout=60).stdout.decode("ascii", "replace")
    return re.sub(r".\x08", "", rendered)


def manual_blocks(text: str) -> list[list[str]]:
    """The "$ " lines of the EXAMPLES section, a block per paragraph."""
    blocks, current, inside = [], [], False
    for line in text.splitlines():
        if line and not line[0].isspace():
            inside = line.strip() == "EXAMPLES"
            continue
        if not inside:
            continue
        stripped = line.strip()
        if stripped.startswith("$ "):
            current.append(stripped[2:])
        elif not stripped and current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def markdown_blocks(text: str) -> list[list[str]]:
    """The "$ " lines of the code blocks (indented or fenced), a block per
    code block."""
    blocks, current, fenced = [], [], False
    for line in text.splitlines() + [""]:
        if line.lstrip().startswith("```"):
            fenced = not fenced
            continue
        code = fenced or line.startswith("    ")
        if code and line.strip().startswith("$ "):
            current.append(line.strip()[2:])
        elif not code and line.strip() and current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def documents(root: Path) -> list[tuple[str, list[list[str]]]]:
    doc = root / "usr/share/doc" / PACKAGE
    found = []
    for path in (doc / "README.md", doc / "examples/tarvo/README.md"):
        found.append((str(path.relative_to(root)),
                      markdown_blocks(path.read_text())))
    for name in ("rteview", "tarvo"):
        pages = sorted((root / "usr/share/man/man1").glob(f"{name}.1*"))
        if len(pages) != 1:
            found.append((f"usr/share/man/man1/{name}.1", []))
            continue
        found.append((str(pages[0].relative_to(root)),
                      manual_blocks(manual_text(pages[0]))))
    return found


def script(lines: list[str], root: Path, scratch: Path) -> str:
    """The block as bash runs it: /usr and /tmp paths moved, the tree's
    programs first on PATH, and the failing line named."""
    def moved(line: str) -> str:
        # One pass: the tree may itself lie under /tmp.
        return re.sub(r"(?<![\w./])/(usr|tmp)/",
                      lambda m: f"{root if m[1] == 'usr' else scratch}/{m[1]}/",
                      line)

    head = [
        "set -eE",
        f"export PATH='{root}/usr/bin':\"$PATH\"",
        "trap 'echo \"failed: $BASH_COMMAND\" >&2' ERR",
        # The programs the examples call are the tree's, not others.
        f"for p in rteview tarvo; do [ \"$(command -v $p)\" = '{root}/usr/bin/'$p ]; done",
    ]
    return "\n".join(head + [moved(line) for line in lines]) + "\n"


def run_examples(root: Path) -> tuple[int, int]:
    """Runs the examples of each of the tree's documents, in the order
    written, as one session in a scratch directory; (passed, failed)."""
    passed = failed = 0
    for name, blocks in documents(root):
        lines = [line for block in blocks for line in block]
        if not lines:
            print(f"FAIL {name}: no example found")
            failed += 1
            continue
        run = []
        for line in lines:
            reason = NOT_RUN.get(line.split()[0]) or NOT_RUN_LINES.get(line)
            if reason:
                print(f"skip {name}: {line!r} ({reason})")
            else:
                run.append(line)
        with tempfile.TemporaryDirectory() as scratch_name:
            scratch = Path(scratch_name)
            for folder in ("tmp", "home", "work"):
                (scratch / folder).mkdir()
            environment = dict(os.environ, HOME=str(scratch / "home"))
            done = subprocess.run(["bash", "-c", script(run, root, scratch)],
                                  cwd=scratch / "work", env=environment,
                                  stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True,
                                  timeout=120, check=False)
        if done.returncode == 0 and not done.stderr:
            print(f"ok   {name}: {len(run)} example lines")
            passed += 1
        else:
            print(f"FAIL {name}:")
            for line in run:
                print(f"    $ {line}")
            print("  said (last lines):")
            for line in (done.stdout + done.stderr).splitlines()[-10:]:
                print(f"    {line}")
            failed += 1
    return passed, failed


def install(build: Path, cmake: str, root: Path) -> None:
    subprocess.run([cmake, "--install", str(build), "--prefix", "/usr"],
                   env=dict(os.environ, DESTDIR=str(root)),
                   capture_output=True, check=True, timeout=300)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--root", type=Path)
    where.add_argument("--build", type=Path)
    parser.add_argument("--cmake", default="cmake")
    options = parser.parse_args()
    if shutil.which("mandoc") is None:
        print("mandoc not found: the examples are not run "
              "(scripts/install-deps installs it)")
        return SKIP_STATUS
    with tempfile.TemporaryDirectory() as scratch:
        root = options.root
        if root is None:
            root = Path(scratch) / "root"
            install(options.build, options.cmake, root)
        passed, failed = run_examples(root.resolve())
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
