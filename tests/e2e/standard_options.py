#!/usr/bin/env python3
"""--help and --version of the Linux and Windows programs.

    standard_options.py --rteview PATH --tarvo PATH --version TEXT
                        [--windows] [--prefix COMMAND]

As the only argument, each prints on standard output its usage text (for
-h too) or one line with its name and the version, writes nothing on
standard error, and exits 0; tarvo prints no banner then.  Any other
spelling is no such option: a usage error for tarvo, whose options start
with "-", an image name for rteview (linux_paths.py holds tarvo's options
beside other arguments).  With
--windows, "/?" is --help too, the text writes options as DOS does, every
line ends in CR LF and other
spellings are not looked at; --prefix runs each program through COMMAND
(Wine).
"""

from __future__ import annotations

import argparse
import shlex
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import Report  # noqa: E402


PREFIX: list[str] = []
WINDOWS = False


def text_of(data: bytes) -> str:
    """The text, CR LF line ends on Windows turned into "\n"; a line end
    of another kind shows as a stray CR or a missing one."""
    if WINDOWS:
        data = data.replace(b"\r\n", b"\n")
        if b"\r" in data:
            return data.decode("latin-1") + "(stray CR)"
    return data.decode("latin-1")


def run(argv: list[str], directory: str):
    done = subprocess.run(PREFIX + argv, cwd=directory, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300, check=False)
    if WINDOWS and (done.stdout.count(b"\n") != done.stdout.count(b"\r\n") or
                    done.stderr.count(b"\n") != done.stderr.count(b"\r\n")):
        return "(line ends other than CR LF)", done.stdout, done.returncode
    return text_of(done.stdout), text_of(done.stderr), done.returncode


def help_problems(name: str, text: str, must_name: list[str]) -> list[str]:
    problems = []
    usage = {"rteview": "usage: rteview INT IMAGE\n",
             "tarvo": "usage: tarvo [/I] [/S:hhhh] infile [outfile]\n"
             if WINDOWS else
             "usage: tarvo [-I] [-S hhhh] infile [outfile]\n"}[name]
    if not text.startswith(usage):
        problems.append(f"does not start with {usage!r}")
    for word in must_name + ["--help", "--version", f"{name}(1)"]:
        if word not in text:
            problems.append(f"does not mention {word!r}")
    for number, line in enumerate(text.splitlines(), 1):
        if len(line) > 79:
            problems.append(f"line {number} is {len(line)} columns wide")
    if not text.endswith("\n"):
        problems.append("does not end with a line end")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rteview", required=True)
    parser.add_argument("--tarvo", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--prefix", default="")
    options = parser.parse_args()
    global PREFIX, WINDOWS
    PREFIX = shlex.split(options.prefix)
    WINDOWS = options.windows
    programs = {"rteview": options.rteview, "tarvo": options.tarvo}
    # Windows writes its options as DOS does: its help names those.
    options_named = {"rteview": ["INT", "IMAGE", "0x", "/?" if WINDOWS else "-h"],
                     "tarvo": ["infile", "outfile", "/I", "/S:hhhh", "/?"]
                     if WINDOWS else
                     ["infile", "outfile", "-I", "-S hhhh", "--", "/I", "-h"]}
    banner = f"tarvo version {options.version} - EXE to COM/BIN converter\n"
    # What each program says to an argument that is no such option.
    not_an_option = {
        "rteview": lambda arg: ("Give memory image\n", "", 1),
        "tarvo": lambda arg: (banner, "usage: tarvo [-I] [-S hhhh] infile "
                              "[outfile]\n", 1),
    }

    report = Report()
    with tempfile.TemporaryDirectory() as directory:
        for name, program in programs.items():
            out, err, status = run([program, "--version"], directory)
            report.add(name, "--version", [] if (out, err, status) == (
                f"{name} {options.version}\n", "", 0) else
                [f"gave {(out, err, status)!r}"])
            for arg in ("--help", "/?") if WINDOWS else ("--help", "-h"):
                out, err, status = run([program, arg], directory)
                problems = help_problems(name, out, options_named[name])
                if err or status != 0:
                    problems.append(f"stderr {err!r}, status {status}")
                report.add(name, arg, problems)
            for arg in () if WINDOWS else ("--HELP", "-H", "-help",
                                           "--help=all", "--versio", "-V"):
                seen = run([program, arg], directory)
                expected = not_an_option[name](arg)
                report.add(name, arg, [] if seen == expected else
                           [f"gave {seen!r}, expected {expected!r}"])
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
