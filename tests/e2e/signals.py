#!/usr/bin/env python3
"""tarvo interrupted in the middle of a copy, by real signals.

    signals.py --tarvo PATH

Each run converts a 64 KiB image, written in four chunks, with every write
slowed down from outside by strace, so that a signal sent once the new file
has appeared lands mid-copy. Every signal whose default ends the process
(but the faults) must remove the file the run made, leave an older output
as it was, and end the run by the same signal: SIGINT, SIGTERM, SIGHUP,
SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ and a real-time signal here, and SIGXFSZ
once more as the system sends it, at a file size limit. A signal that was
ignored when tarvo started stays ignored. SIGPIPE is ignored: a closed pipe
on standard error loses the warning, not the conversion. Without strace the
test is skipped (status 77).
"""

from __future__ import annotations

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import (Report, compare_bytes, compare_directory,  # noqa: E402
                   regular_files)
from exe_builder import exe, pattern  # noqa: E402

SKIP = 77
WRITE_DELAY_US = 300_000   # each write waits 0.3 s: the copy takes 1.2 s
# Hang guards only: a busy machine slows strace and tarvo down many times.
APPEAR_TIMEOUT = 120.0     # for the new file to appear
RUN_TIMEOUT = 120.0        # for a run to end

IMAGE = pattern(65536, 3)
PROG = exe(IMAGE, initial_ip=0)
OLD = b"an older output"


def slowed(tarvo: str, args: list[str]) -> list[str]:
    return ["strace", "-qq", "-o", os.devnull, "-e", "trace=write",
            "-e", f"inject=write:delay_enter={WRITE_DELAY_US}", tarvo, *args]


def traced_child(strace_pid: int) -> int | None:
    """The process strace started, once it has."""
    children = Path(f"/proc/{strace_pid}/task/{strace_pid}/children")
    try:
        text = children.read_text().split()
    except OSError:
        return None
    return int(text[0]) if text else None


def wait_for(condition, timeout: float) -> bool:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.02)
    return False


def no_core_dump():
    """SIGQUIT and SIGXFSZ dump core by default: not into the directory
    whose files are checked."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def signal_mid_copy(tarvo: str, directory: Path, number: int, started,
                    preexec_fn=no_core_dump) -> tuple[int, list[str]]:
    """Runs tarvo slowed down on PROG.EXE in `directory` and sends it signal
    `number` once `started()` says the copy is under way: (the status the
    run ended with, problems)."""
    process = subprocess.Popen(slowed(tarvo, ["PROG", "PROG.BIN"]),
                               cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=preexec_fn)
    problems: list[str] = []
    try:
        if not wait_for(started, APPEAR_TIMEOUT):
            problems.append("no new file appeared")
        child = traced_child(process.pid)
        if child is None:
            problems.append("tarvo's process not found")
        else:
            os.kill(child, number)
        process.communicate(timeout=RUN_TIMEOUT)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process.returncode, problems


def interrupted_run(tarvo: str, directory: Path, number: int,
                    older: bool) -> list[str]:
    (directory / "PROG.EXE").write_bytes(PROG)
    if older:
        (directory / "PROG.BIN").write_bytes(OLD)
    before = regular_files(directory)

    # The copy is under way once a file has appeared that holds at least
    # the first chunk.
    def started() -> bool:
        return any(name not in before and content
                   for name, content in regular_files(directory).items())

    status, problems = signal_mid_copy(tarvo, directory, number, started)
    # strace ends itself by the signal that ended the program it ran.
    if status != -number:
        problems.append(f"ended with {status}, expected "
                        f"-{number} (by the signal)")
    return problems + compare_directory(before, regular_files(directory))


def converted(status: int, directory: Path, output: str) -> list[str]:
    """A run that completed: status 0, and beside PROG.EXE only `output`,
    which holds the image."""
    problems = []
    if status != 0:
        problems.append(f"ended with {status}, expected 0")
    after = regular_files(directory)
    if set(after) != {"PROG.EXE", output}:
        problems.append(f"files {sorted(after)}")
    else:
        problems += compare_bytes(output, IMAGE, after[output])
    return problems


def ignored_hangup(tarvo: str, directory: Path) -> list[str]:
    """Started with SIGHUP ignored (as nohup does), tarvo keeps ignoring it."""
    (directory / "PROG.EXE").write_bytes(PROG)
    (directory / "PROG.BIN").write_bytes(OLD)

    def ignore_hangup():
        no_core_dump()
        signal.signal(signal.SIGHUP, signal.SIG_IGN)

    status, problems = signal_mid_copy(
        tarvo, directory, signal.SIGHUP,
        lambda: len(list(directory.iterdir())) > 2, preexec_fn=ignore_hangup)
    return problems + converted(status, directory, "PROG.BIN")


def file_size_limit(tarvo: str, directory: Path) -> list[str]:
    """A file size limit of 16 KiB (ulimit -f 16): the system ends the run
    by SIGXFSZ at the first write past it."""
    (directory / "PROG.EXE").write_bytes(PROG)
    (directory / "PROG.BIN").write_bytes(OLD)
    before = regular_files(directory)

    def limited():
        no_core_dump()
        resource.setrlimit(resource.RLIMIT_FSIZE, (16384, 16384))

    done = subprocess.run([tarvo, "prog", "prog.bin"], cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True,
                          preexec_fn=limited, timeout=RUN_TIMEOUT, check=False)
    problems = []
    if done.returncode != -signal.SIGXFSZ:
        problems.append(f"ended with {done.returncode}, expected "
                        f"-{int(signal.SIGXFSZ)} (by SIGXFSZ)")
    return problems + compare_directory(before, regular_files(directory))


def closed_error_pipe(tarvo: str, directory: Path) -> list[str]:
    """Standard error a pipe that nobody reads: the warning is lost, and
    the conversion completes."""
    (directory / "PROG.EXE").write_bytes(PROG)
    reader, writer = os.pipe()
    os.close(reader)
    try:
        done = subprocess.run([tarvo, "prog"], cwd=directory,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=writer, timeout=RUN_TIMEOUT, check=False)
    finally:
        os.close(writer)
    return converted(done.returncode, directory, "prog.com")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvo", required=True)
    options = parser.parse_args()
    if shutil.which("strace") is None:
        print("SKIP: strace is not installed (Debian package strace); "
              "signals mid-copy need it to slow the copy down")
        return SKIP
    tarvo = os.path.abspath(options.tarvo)
    # LeakSanitizer cannot run under ptrace, so a sanitized tarvo that ends
    # normally under strace would fail at its exit for that alone.
    options_now = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = f"{options_now}:detect_leaks=0".lstrip(":")
    report = Report()
    runs = [(f"{signal.Signals(n).name}{' over an older output' if older else ''}",
             lambda d, n=n, older=older: interrupted_run(tarvo, d, n, older))
            for n in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)
            for older in (True, False)]
    runs += [(f"{name} over an older output",
              lambda d, n=n: interrupted_run(tarvo, d, n, True))
             for name, n in [("SIGQUIT", signal.SIGQUIT),
                             ("SIGUSR1", signal.SIGUSR1),
                             ("SIGALRM", signal.SIGALRM),
                             ("SIGXFSZ", signal.SIGXFSZ),
                             ("SIGRTMIN+2", signal.SIGRTMIN + 2)]]
    runs.append(("SIGHUP ignored from the start",
                 lambda d: ignored_hangup(tarvo, d)))
    runs.append(("SIGXFSZ at a file size limit",
                 lambda d: file_size_limit(tarvo, d)))
    runs.append(("SIGPIPE from standard error, ignored",
                 lambda d: closed_error_pipe(tarvo, d)))
    for name, run in runs:
        directory = Path(tempfile.mkdtemp(prefix="e2e_signals_"))
        try:
            problems = run(directory)
        except (OSError, subprocess.TimeoutExpired) as error:
            problems = [f"could not run: {error}"]
        report.add("signals", name, problems)
        shutil.rmtree(directory, ignore_errors=True)
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
