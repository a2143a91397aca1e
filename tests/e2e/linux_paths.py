#!/usr/bin/env python3
"""tarvo's Linux command lines, end to end: paths, options, reasons.

    linux_paths.py --tarvo PATH [--c-library musl]

Each case runs the program in a fresh scratch directory holding the files
it names, and compares the whole of standard output, standard error, the
exit status and the files named afterwards.  "{root}" in an argument or an
expected text stands for the scratch directory's absolute path.  The cases
that need a folder without write permission run as an unprivileged user
when the suite runs as root (setpriv), and are skipped where that cannot be
done.  A two-rule Makefile runs `tarvo $< $@` through make.  The reasons
are the C library's texts: glibc's, or musl's with --c-library musl (the
static programs).
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import (Report, compare_bytes, compare_status, compare_text,  # noqa: E402
                   own_reasons)
from exe_builder import exe, fixed_up, pattern, relocatable  # noqa: E402
from tarvo_cases import BANNER, LINUX_HELP, LINUX_USAGE, TRY_HELP  # noqa: E402

TIMEOUT_SECONDS = 60
NOBODY = 65534

PROG = exe(pattern(0x300, 5))              # IP 100h: a COM image
IMAGE = PROG[32 + 0x100:]
ITEMS = [(0x10, 0), (0x2F0, 0)]
RELOCATED = relocatable(pattern(0x300, 8), ITEMS)
OLD = b"an older output"

ABSENT = object()       # files_after: no such file
DIRECTORY = object()    # files: a folder
LOCKED = object()       # files: a folder that takes no new file


@dataclass(frozen=True)
class Symlink:
    target: str


@dataclass(frozen=True)
class Case:
    name: str
    args: tuple[str, ...]
    files: dict = field(default_factory=dict)
    stdout: str = BANNER
    stderr: str = ""
    status: int = 0
    files_after: dict = field(default_factory=dict)


def usage(extra: str = "") -> dict:
    return dict(stdout=BANNER, stderr=LINUX_USAGE + extra, status=1)


def bad_value(option: str) -> dict:
    return usage(f"tarvo: {option} takes 1 to 4 hexadecimal digits\n")


C_LIBRARY = "glibc"  # whose reasons the program gives (--c-library)


def cannot(what: str, name: str, reason: str) -> dict:
    return dict(stderr=f"tarvo: can't {what} file {name}: {reason}\n",
                status=1)


def report(title: str) -> str:
    """The header report of PROG, its title being `title`."""
    return BANNER + f"""
{title:<20}          (hex)      (dec)
  EXE file size                 320        800
  EXE header size (para)          2          2
  Program image size (bytes)    300        768
  Minimum load size (bytes)     300        768
  Min allocation (para)           0          0
  Max allocation (para)        FFFF      65535
  Initial CS:IP           0000:0100
  Initial SS:SP           0000:0000          0 (stack size)
  Relocation count                0          0
  Relo table start             001C         28
  EXE file checksum            0000          0
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
"""


def deep_path(length: int, last: str) -> str:
    """A relative path of exactly `length` bytes ending in `last`, through
    folders of at most 200 bytes."""
    folders = []
    room = length - len(last)
    while room > 0:
        size = min(200, room - 1)
        if room - (size + 1) in range(1, 3):  # no folder shorter than 2
            size -= 3
        folders.append(chr(ord("a") + len(folders) % 26) * size)
        room -= size + 1
    path = "/".join(folders + [last])
    assert len(path) == length, (len(path), length)
    return path


PATH_200 = "d" * 100 + "/" + "p" * 95 + ".exe"
LONG_BASE = "o" * 252 + ".com"  # one byte above NAME_MAX
PATH_4095 = deep_path(4095, "q" * 150 + ".exe")  # PATH_MAX with its NUL


def segment_case(spelling: tuple[str, ...]) -> Case:
    return Case(f"segment as {' '.join(spelling)}",
                ("prog", "prog.bin") + spelling,
                files={"prog.exe": RELOCATED},
                files_after={"prog.bin": fixed_up(pattern(0x300, 8), ITEMS,
                                                  0x1234)})


def info_case(spelling: str) -> Case:
    return Case(f"info as {spelling}", ("prog", spelling),
                files={"prog.exe": PROG}, stdout=report("prog.exe"),
                files_after={"prog.com": ABSENT})


CASES = [
    # Paths of every shape.
    Case("relative path of two folders", ("build/dos/hello.exe",),
         files={"build/dos/hello.exe": PROG},
         files_after={"build/dos/hello.com": IMAGE}),
    Case("absolute paths", ("{root}/abs/prog", "{root}/abs/out.bin"),
         files={"abs/prog.exe": PROG}, files_after={"abs/out.bin": IMAGE}),
    Case("dot and dot-dot", ("./a/../a/./prog", "a/../b/prog.bin"),
         files={"a/prog.exe": PROG, "b": DIRECTORY},
         files_after={"b/prog.bin": IMAGE}),
    Case("through a symbolic link to a folder", ("link/prog",),
         files={"real/prog.exe": PROG, "link": Symlink("real")},
         files_after={"real/prog.com": IMAGE}),
    Case("an output that is a symbolic link replaces its target",
         ("prog", "out.com"),
         files={"prog.exe": PROG, "real/target.com": OLD,
                "out.com": Symlink("real/target.com")},
         files_after={"real/target.com": IMAGE}),
    Case("spaces in folder and file", ("my dir/my prog.exe",),
         files={"my dir/my prog.exe": PROG},
         files_after={"my dir/my prog.com": IMAGE}),
    Case("several dots: the last one starts the extension", ("prog.v2.exe",),
         files={"prog.v2.exe": PROG}, files_after={"prog.v2.com": IMAGE}),
    Case("a dot in a folder's name starts no extension", ("build.d/prog",),
         files={"build.d/prog.exe": PROG},
         files_after={"build.d/prog.com": IMAGE}),
    Case(".EXE becomes .COM", ("PROG.EXE",), files={"PROG.EXE": PROG},
         files_after={"PROG.COM": IMAGE}),
    Case("an output ending in a dot is used as given", ("prog", "out."),
         files={"prog.exe": PROG}, files_after={"out.": IMAGE}),
    Case("a backslash is a character of the name", ("back\\slash",),
         files={"back\\slash.exe": PROG},
         files_after={"back\\slash.com": IMAGE}),
    Case("a 200-character path", (PATH_200,), files={PATH_200: PROG},
         files_after={PATH_200[:-4] + ".com": IMAGE}),
    Case("a 4095-byte path", (PATH_4095,), files={PATH_4095: PROG},
         files_after={PATH_4095[:-4] + ".com": IMAGE}),
    Case("a 4096-byte name is too long", (PATH_4095[:-4] + "xexe",),
         stderr="tarvo: file name too long: " + PATH_4095[:-4] + "xexe.exe\n",
         status=1),

    # Names in any case: a DOS tool's upper-case files are found; the output
    # is called as given.
    Case("a missing name finds its upper-case file", ("build/hello",),
         files={"BUILD/HELLO.EXE": PROG},
         files_after={"BUILD/hello.com": IMAGE}),
    Case("the exact name wins", ("prog",),
         files={"prog.exe": PROG, "PROG.EXE": b"MZ broken"},
         files_after={"prog.com": IMAGE}),
    Case("the report shows the last component as given",
         ("-I", "Build/HELLO"), files={"build/hello.exe": PROG},
         stdout=report("HELLO.exe")),

    # "--", and a file whose name looks like an option.
    Case("-- then a name that starts with a dash", ("--", "-x"),
         files={"-x.exe": PROG}, files_after={"-x.com": IMAGE}),
    Case("-- makes the DOS words names too", ("--", "/i", "-i"),
         files={}, **cannot("find input", "/i.exe",
                            "No such file or directory"), stdout=BANNER),
    Case("a lone dash is a name", ("-",), files={"-.exe": PROG},
         files_after={"-.com": IMAGE}),

    # Each spelling of the options, the DOS words among them.
    *[info_case(s) for s in ("-I", "-i", "--info", "/I", "/i", "/info",
                             "/INFO")],
    *[segment_case(s) for s in (("-S", "1234"), ("-S1234",), ("-S:1234",),
                                ("-s", "1234"), ("--segment=1234",),
                                ("/S:1234",), ("/s1234",))],
    Case("options between and after the names", ("-i", "prog", "-S", "1",
                                                 "out.bin", "--info"),
         files={"prog.exe": PROG}, stdout=report("prog.exe")),
    Case("--help anywhere, before anything is opened", ("prog", "-h"),
         files={"prog.exe": PROG}, stdout=LINUX_HELP,
         files_after={"prog.com": ABSENT}),
    Case("--version anywhere", ("-S", "1", "--version"), stdout="tarvo 1.04\n"),
    Case("--help after -- is a name", ("--", "--help"),
         **cannot("find input", "--help.exe", "No such file or directory"),
         stdout=BANNER),

    # Usage errors.
    Case("no input name", (), **usage(TRY_HELP)),
    Case("only options", ("-i", "-S", "10"), **usage(TRY_HELP)),
    Case("an unknown option", ("-x", "prog"), files={"prog.exe": PROG},
         **usage()),
    Case("an unknown long option", ("prog", "--frobnicate"),
         files={"prog.exe": PROG}, **usage()),
    Case("options are not bundled", ("-iS1", "prog"),
         files={"prog.exe": PROG}, **usage()),
    Case("five digits", ("prog", "-S", "12345"), files={"prog.exe": PROG},
         **bad_value("-S")),
    Case("-S at the end", ("prog", "-s"), files={"prog.exe": PROG},
         **bad_value("-s")),
    Case("a bad --segment", ("prog", "--segment=0x12"),
         files={"prog.exe": PROG}, **bad_value("--segment")),
    Case("a bad DOS segment", ("prog", "/S:G000"), files={"prog.exe": PROG},
         **bad_value("/S")),
    Case("a root-level name alone is a bad /s", ("/srv",), **bad_value("/s")),
    Case("a root-level name written //", ("//srv-none/prog",),
         **cannot("find input", "//srv-none/prog.exe",
                  "No such file or directory"), stdout=BANNER),
    Case("a third name", ("a", "b", "c"), files={"a.exe": PROG}, **usage()),
    Case("an empty input name", ("",), **usage()),
    Case("an empty output name", ("prog", ""), files={"prog.exe": PROG},
         **usage()),
    Case("an empty name after --", ("--", "prog", ""),
         files={"prog.exe": PROG}, **usage()),

    # Failures, each with the system's reason.
    Case("a missing input", ("missing",),
         **cannot("find input", "missing.exe", "No such file or directory")),
    Case("an input that is a folder", ("prog.exe",),
         files={"prog.exe": DIRECTORY},
         **cannot("find input", "prog.exe", "Is a directory")),
    Case("an input that is a device", ("null.exe",),
         files={"null.exe": Symlink("/dev/null")},
         **cannot("find input", "null.exe", "Not a regular file")),
    Case("an output that is a folder", ("prog", "out.com"),
         files={"prog.exe": PROG, "out.com": DIRECTORY},
         **cannot("open output", "out.com", "Is a directory")),
    Case("an output ending in a slash", ("prog", "out/"),
         files={"prog.exe": PROG},
         **cannot("open output", "out/", "Is a directory")),
    Case("an output in a missing folder", ("prog", "none/out.com"),
         files={"prog.exe": PROG},
         **cannot("open output", "none/out.com",
                  "No such file or directory")),
    Case("an output name longer than a folder takes", ("prog", LONG_BASE),
         files={"prog.exe": PROG},
         **cannot("open output", LONG_BASE, "File name too long")),
    Case("an output in a folder without write permission",
         ("prog", "locked/out.com"),
         files={"prog.exe": PROG, "locked": LOCKED},
         **cannot("open output", "locked/out.com", "Permission denied"),
         files_after={"locked/out.com": ABSENT}),
    Case("a write that fails", ("prog", "full.bin"),
         files={"prog.exe": PROG, "full.bin": Symlink("/dev/full")},
         stderr="tarvo: error writing output file, can't convert: "
                "No space left on device\n", status=1),
    Case("a file that ends early has no reason", ("prog",),
         files={"prog.exe": PROG[:20]},
         stderr="tarvo: error reading EXE header, can't convert\n", status=1,
         files_after={"prog.com": ABSENT}),
    Case("a header refusal has no reason", ("prog",),
         files={"prog.exe": b"ZM" + PROG[2:]},
         stderr="tarvo: invalid EXE file signature, can't convert\n",
         status=1, files_after={"prog.com": ABSENT}),
]


def is_root() -> bool:
    return os.geteuid() == 0


def can_drop_privileges() -> bool:
    return shutil.which("setpriv") is not None


def prepare(case: Case, root: Path) -> bool:
    """Lays out the case's files; false when it needs what cannot be had."""
    needs_lock = False
    for name, content in case.files.items():
        path = root / name
        if content is DIRECTORY:
            path.mkdir(parents=True, exist_ok=True)
        elif content is LOCKED:
            path.mkdir(parents=True, exist_ok=True)
            path.chmod(0o555)
            needs_lock = True
        elif isinstance(content, Symlink):
            path.parent.mkdir(parents=True, exist_ok=True)
            path.symlink_to(content.target)
        else:
            # Deep paths go folder by folder: a whole path of PATH_MAX bytes
            # joined to the scratch folder would be too long for Linux.
            parts = name.split("/")
            fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
            try:
                for part in parts[:-1]:
                    try:
                        os.mkdir(part, dir_fd=fd)
                    except FileExistsError:
                        pass
                    inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY,
                                    dir_fd=fd)
                    os.close(fd)
                    fd = inner
                file = os.open(parts[-1], os.O_WRONLY | os.O_CREAT, 0o644,
                               dir_fd=fd)
                os.write(file, content)
                os.close(file)
            finally:
                os.close(fd)
    if needs_lock and is_root():
        if not can_drop_privileges():
            return False
        # The unprivileged user owns the scratch folder, all but the
        # locked folders, which stay root's.
        locked = {root / n for n, c in case.files.items() if c is LOCKED}
        for path in [root, *root.rglob("*")]:
            if not path.is_symlink() and path not in locked:
                os.chown(path, NOBODY, NOBODY)
    return True


def remove_tree(case: Case, root: Path) -> None:
    """Removes the scratch folder: rm walks paths deeper than PATH_MAX."""
    for name, content in case.files.items():
        if content is LOCKED:
            (root / name).chmod(0o755)
    subprocess.run(["rm", "-rf", "--", str(root)], check=False)


def read_at(root: Path, name: str) -> bytes | None:
    """The bytes of the file `name` under `root`, or None; deep paths are
    walked folder by folder."""
    parts = name.split("/")
    try:
        fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    except OSError:
        return None
    try:
        for part in parts[:-1]:
            inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
            os.close(fd)
            fd = inner
        file = os.open(parts[-1], os.O_RDONLY, dir_fd=fd)
    except OSError:
        os.close(fd)
        return None
    os.close(fd)
    with os.fdopen(file, "rb") as handle:
        return handle.read()


def run_case(program: str, case: Case, root: Path) -> list[str] | None:
    if not prepare(case, root):
        return None
    text = lambda t: t.replace("{root}", str(root))  # noqa: E731
    argv = [program] + [text(a) for a in case.args]
    if any(c is LOCKED for c in case.files.values()) and is_root():
        argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                "--clear-groups"] + argv
    done = subprocess.run(argv, cwd=root, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT_SECONDS,
                          check=False)
    problems = compare_text("stdout", text(case.stdout), done.stdout)
    problems += compare_text("stderr", own_reasons(text(case.stderr), C_LIBRARY),
                             done.stderr)
    problems += compare_status(case.status, done.returncode)
    for name, expected in case.files_after.items():
        actual = read_at(root, name)
        if expected is ABSENT:
            if actual is not None:
                problems.append(f"{name}: should not exist")
        elif actual is None:
            problems.append(f"{name}: missing")
        else:
            problems += compare_bytes(name, expected, actual)
    # The input is never touched.
    for name, content in case.files.items():
        if isinstance(content, bytes) and name not in case.files_after:
            actual = read_at(root, name)
            if actual != content:
                problems.append(f"{name}: changed or gone")
    return problems


MAKEFILE = """\
all: build/hello.com

build/hello.com: build/hello.exe
\t$(TARVO) $< $@
"""


def makefile_problems(program: str, root: Path) -> list[str]:
    if shutil.which("make") is None:
        return ["make is not installed (scripts/install-deps installs it)"]
    (root / "build").mkdir()
    (root / "build" / "hello.exe").write_bytes(PROG)
    (root / "Makefile").write_text(MAKEFILE)
    done = subprocess.run(["make", f"TARVO={program}"], cwd=root,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=TIMEOUT_SECONDS, check=False)
    problems = compare_status(0, done.returncode)
    if done.returncode != 0:
        problems.append(done.stderr.decode(errors="replace"))
    made = root / "build" / "hello.com"
    if not made.exists():
        return problems + ["build/hello.com: missing"]
    return problems + compare_bytes("build/hello.com", IMAGE, made.read_bytes())


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvo", required=True)
    parser.add_argument("-k", dest="only", default="")
    parser.add_argument("--c-library", choices=["glibc", "musl"], default="glibc")
    options = parser.parse_args()
    program = os.path.abspath(options.tarvo)
    global C_LIBRARY
    C_LIBRARY = options.c_library

    report = Report()
    names = set()
    for case in CASES:
        if case.name in names:
            report.add("linux", case.name, ["case name used twice"])
        names.add(case.name)
        if options.only not in case.name:
            continue
        root = Path(tempfile.mkdtemp(prefix="tarvo_linux_"))
        root.chmod(0o755)
        try:
            problems = run_case(program, case, root)
        except (OSError, subprocess.TimeoutExpired) as error:
            problems = [f"could not run: {error}"]
        finally:
            remove_tree(case, root)
        if problems is None:
            print(f"skip linux: {case.name}")
            continue
        report.add("linux", case.name, problems)

    if options.only in "a Makefile rule":
        root = Path(tempfile.mkdtemp(prefix="tarvo_make_"))
        try:
            report.add("linux", "a Makefile rule",
                       makefile_problems(program, root))
        finally:
            shutil.rmtree(root, ignore_errors=True)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
