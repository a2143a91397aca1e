"""The shared end-to-end case schema, and what every backend does alike.

Each program has a table of cases (rteview_cases.py, tarvo_cases.py), each a
module with a list CASES.  A backend (run_host.py here, tests/dos/run_dos.py
inside DOS) decides how to run a case and hands what it saw to
check_rteview / check_tarvo, which give the problems found.  Expected
texts use "\\n" line ends; a DOS backend turns CR LF into "\\n" first.
"""

from __future__ import annotations

import difflib
import importlib
import re
import sys
from dataclasses import dataclass, field, replace
from pathlib import Path
from typing import Mapping, Union

from memory_image import Driver


# --- rteview ---------------------------------------------------------------

# How the host backend gives rteview its memory; DOS has the machine's own.
IMAGE = "image"              # the driver's image, right after the first argument
NO_IMAGE = "no image"        # no image argument at all
MISSING_IMAGE = "missing"    # the name of a file that does not exist
UNREADABLE_IMAGE = "unreadable"  # the name of a directory

# The names the host backend uses, relative to the run's directory.
IMAGE_NAME = "memory.img"
MISSING_IMAGE_NAME = "missing.img"
UNREADABLE_IMAGE_NAME = "memory.dir"

# Expected standard output: a text in which {seg4} stands for the driver's
# segment as "%4x" prints it and {seg04} as "%04x" does.  That spares a case
# from knowing where the driver is loaded.


@dataclass(frozen=True)
class RteviewCase:
    name: str
    args: tuple[str, ...]       # the interrupt number first; may be empty
    driver: Driver | None       # None: no driver is installed
    stdout: str
    status: int
    host_image: str = IMAGE
    host_only: bool = False     # needs the host's image argument
    # Host only: the image file's own bytes, in place of the driver's image.
    image_bytes: bytes | None = None


def expected_rteview_output(case: RteviewCase, segment: int) -> str:
    return case.stdout.format(seg4=f"{segment:4x}", seg04=f"{segment:04x}")


def check_rteview(case: RteviewCase, segment: int, stdout: bytes,
                  stderr: bytes, status: int) -> list[str]:
    """The problems of one rteview run; the driver stood at `segment`."""
    problems = compare_text("stdout", expected_rteview_output(case, segment),
                            stdout)
    problems += compare_text("stderr", "", stderr)
    problems += compare_status(case.status, status)
    return problems


# --- tarvo -----------------------------------------------------------------

class _Marker:
    def __init__(self, name: str):
        self._name = name

    def __repr__(self) -> str:
        return self._name


ABSENT = _Marker("ABSENT")        # after the run: no file of that name
UNCHANGED = _Marker("UNCHANGED")  # after the run: the bytes it had before
DIRECTORY = _Marker("DIRECTORY")  # before the run: a directory of that name
CONSOLE_ERR_FIRST = _Marker("CONSOLE_ERR_FIRST")  # console: stderr, then stdout


@dataclass(frozen=True)
class HardLink:
    """Before the run: another name for the file `target` (host only)."""
    target: str


FileBefore = Union[bytes, HardLink, _Marker]
FileAfter = Union[bytes, _Marker]


@dataclass(frozen=True)
class TarvoCase:
    """One tarvo run in a fresh directory holding `files` (DOS 8.3 names:
    PROG.EXE).  Every file named in `files_after` is checked; any other file
    must be as it was before, and no other file may appear.  The host
    matches names ignoring case, as DOS does."""
    name: str
    args: tuple[str, ...]
    files: Mapping[str, FileBefore] = field(default_factory=dict)
    stdout: str = ""
    stderr: str = ""
    status: int = 0
    files_after: Mapping[str, FileAfter] = field(default_factory=dict)
    # Both streams sent to one file, when the order matters: the exact text,
    # or CONSOLE_ERR_FIRST for everything on stderr before everything on
    # stdout.  None: not checked.
    console: str | _Marker | None = None
    host_only: bool = False     # hard links, case variants of host names
    # What differs where the Linux rules read the command line and the
    # names (paths, options with "-", names as given, reasons in messages):
    # fields to replace, by name.  The host backend runs the case so.
    linux: Mapping[str, object] = field(default_factory=dict)
    # The same for the Windows rules (options as on DOS, names as given,
    # the system's reasons in messages), from the DOS fields.
    windows: Mapping[str, object] = field(default_factory=dict)


def on_linux(case: TarvoCase) -> TarvoCase:
    """The case as the Linux program must pass it."""
    return replace(case, **case.linux) if case.linux else case


def on_windows(case: TarvoCase) -> TarvoCase:
    """The case as the Windows program must pass it."""
    return replace(case, **case.windows) if case.windows else case


def expected_console(case: TarvoCase) -> str | None:
    if case.console is CONSOLE_ERR_FIRST:
        return case.stderr + case.stdout
    return case.console  # type: ignore[return-value]


def check_tarvo(case: TarvoCase, stdout: bytes, stderr: bytes, status: int,
                before: Mapping[str, bytes], after: Mapping[str, bytes]
                ) -> list[str]:
    """The problems of one tarvo run.  `before` and `after` map the names of
    the regular files in the run's directory to their bytes."""
    problems = compare_text("stdout", case.stdout, stdout)
    problems += compare_text("stderr", case.stderr, stderr)
    problems += compare_status(case.status, status)
    problems += compare_files(case, before, after)
    return problems


def check_console(case: TarvoCase, console: bytes) -> list[str]:
    expected = expected_console(case)
    return [] if expected is None else compare_text("console", expected,
                                                    console)


def _lookup(files: Mapping[str, bytes], name: str) -> str | None:
    """The name in `files` that is `name`, the same case first."""
    if name in files:
        return name
    matches = [n for n in files if n.upper() == name.upper()]
    return matches[0] if matches else None


def compare_files(case: TarvoCase, before: Mapping[str, bytes],
                  after: Mapping[str, bytes]) -> list[str]:
    problems: list[str] = []
    checked: set[str] = set()
    for name, expected in case.files_after.items():
        actual_name = _lookup(after, name)
        if actual_name is not None:
            checked.add(actual_name)
        if expected is ABSENT:
            if actual_name is not None:
                problems.append(f"{name}: should not exist, holds "
                                f"{len(after[actual_name])} bytes")
            continue
        if actual_name is None:
            problems.append(f"{name}: missing")
            continue
        if expected is UNCHANGED:
            old = _lookup(before, name)
            expected = before[old] if old is not None else b""
            if old is None:
                problems.append(f"{name}: UNCHANGED, but absent before")
        problems += compare_bytes(name, expected, after[actual_name])
    for name, content in after.items():
        if name in checked:
            continue
        old = _lookup(before, name)
        if old is None:
            problems.append(f"{name}: unexpected new file "
                            f"({len(content)} bytes)")
        elif before[old] != content:
            problems += compare_bytes(f"{name} (not to be touched)",
                                      before[old], content)
    for name in before:
        if _lookup(after, name) is None and _lookup(case.files_after,
                                                    name) is None:
            problems.append(f"{name}: deleted, but not to be touched")
    return problems


# --- comparing and reporting -----------------------------------------------

def _text(value: str | bytes) -> bytes:
    return value.encode("latin-1") if isinstance(value, str) else value


def _shown(line: bytes) -> str:
    """A line as Python would write it, so blanks and line ends show."""
    return repr(line)[2:-1]


def compare_text(label: str, expected: str | bytes, actual: bytes,
                 context: int = 3, limit: int = 40) -> list[str]:
    """Nothing when equal, else a unified diff of the lines (at most `limit`
    lines of it), each line escaped."""
    expected = _text(expected)
    if expected == actual:
        return []
    old = expected.splitlines(keepends=True)
    new = actual.splitlines(keepends=True)
    head = [f"{label} differs (- expected, + actual):"]
    if len(old) > 5000 or len(new) > 5000:
        # Too long to diff at ease: the first line that differs will do.
        for number, (a, b) in enumerate(zip(old, new), 1):
            if a != b:
                return head + [f"  line {number}:", f"  -{_shown(a)}",
                               f"  +{_shown(b)}"]
        return head + [f"  {len(old)} lines expected, {len(new)} printed"]
    body = []
    for line in difflib.diff_bytes(difflib.unified_diff, old, new,
                                   b"expected", b"actual", n=context,
                                   lineterm=b""):
        if line.startswith((b"---", b"+++", b"@@")):
            body.append("  " + line.decode("latin-1").rstrip())
        else:
            body.append(f"  {chr(line[0])}{_shown(line[1:])}")
    if len(body) > limit:
        body = body[:limit] + [f"  ... {len(body) - limit} more diff lines"]
    return head + body


def compare_bytes(label: str, expected: bytes, actual: bytes) -> list[str]:
    if expected == actual:
        return []
    for at, (a, b) in enumerate(zip(expected, actual)):
        if a != b:
            return [f"{label}: byte {at:#x} is {b:#04x}, expected {a:#04x} "
                    f"({len(actual)} bytes, expected {len(expected)})"]
    return [f"{label}: {len(actual)} bytes, expected {len(expected)} "
            "(the shorter is a prefix of the longer)"]


def regular_files(directory: Path) -> dict[str, bytes]:
    """The regular files in `directory`, by name, with their contents."""
    return {p.name: p.read_bytes() for p in sorted(directory.iterdir())
            if p.is_file()}


def compare_directory(expected: Mapping[str, bytes],
                      actual: Mapping[str, bytes]) -> list[str]:
    """A directory's files, by name and content, against those expected."""
    problems = []
    if set(actual) != set(expected):
        problems.append(f"files {sorted(actual)}, expected {sorted(expected)}")
    for name, content in expected.items():
        if name in actual:
            problems += compare_bytes(name, content, actual[name])
    return problems


def compare_status(expected: int, actual: int) -> list[str]:
    if expected == actual:
        return []
    return [f"exit status {actual}, expected {expected}"]


# The reasons (strerror) that musl words otherwise than glibc, for the
# static programs: --c-library musl of the runners that compare reasons.
MUSL_REASONS = {"File name too long": "Filename too long",
                "Device or resource busy": "Resource busy"}


def own_reasons(text: str, c_library: str) -> str:
    """`text`, its glibc reasons in the words of `c_library`."""
    if c_library == "musl":
        for glibc_text, musl_text in MUSL_REASONS.items():
            text = text.replace(f": {glibc_text}\n", f": {musl_text}\n")
    return text


class Report:
    """Collects the outcome of each case and prints the closing line."""

    def __init__(self, out=sys.stdout):
        self.passed = 0
        self.failed = 0
        self.out = out

    def add(self, table: str, name: str, problems: list[str]) -> None:
        if problems:
            self.failed += 1
            print(f"FAIL {table}: {name}", file=self.out)
            for problem in problems:
                print(f"    {problem}", file=self.out)
        else:
            self.passed += 1
            print(f"ok   {table}: {name}", file=self.out)

    def finish(self) -> int:
        print(f"{self.passed} passed, {self.failed} failed", file=self.out)
        return 1 if self.failed else 0


# --- loading the tables ----------------------------------------------------

HERE = Path(__file__).resolve().parent
_DOS_NAME = re.compile(r"^[A-Z0-9_$~!#%&'(){}@^`-]{1,8}"
                       r"(\.[A-Z0-9_$~!#%&'(){}@^`-]{1,3})?$")


def load_table(module_name: str) -> list:
    """The CASES of a table module next to this one."""
    if str(HERE) not in sys.path:
        sys.path.insert(0, str(HERE))
    return list(importlib.import_module(module_name).CASES)


def table_problems(cases: list) -> list[str]:
    """Mistakes in a table itself: repeated names, non-DOS file names in
    cases that DOS runs too."""
    problems = []
    seen: set[str] = set()
    for case in cases:
        if case.name in seen:
            problems.append(f"case name used twice: {case.name}")
        seen.add(case.name)
        if isinstance(case, TarvoCase) and not case.host_only:
            for name in list(case.files) + list(case.files_after):
                if not _DOS_NAME.match(name.upper()):
                    problems.append(f"{case.name}: {name!r} is no DOS name "
                                    "(mark the case host_only)")
    return problems
