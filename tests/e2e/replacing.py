#!/usr/bin/env python3
"""tarvo replacing an older output where the system stands in the way.

    replacing.py --tarvo PATH [--prefix COMMAND --windows]

Real processes on real file systems, in groups:

- no new file beside the output: a tmpfs with no free inode (in a private
  mount namespace), an immutable directory, a mode-555 directory entered as
  nobody. The older output is written in place: a refused input leaves it
  as it was, a conversion leaves exactly the image in it, a signal before
  the commit leaves it as it was (on the tmpfs, where it could be removed),
  and when writing over it fails (the tmpfs full as well) no part of it
  remains;
- a rename refused after the image was written (a bind mount on the
  output): "can't replace output file" with the system's reason;
- as nobody: a read-only output in a writable directory is refused, and a
  file of root's in a sticky directory is written in place;
- as root: a set-user-ID file of nobody's keeps its owner and its bits;
- the new file reaches the disk before it takes the output's name: its
  fsync comes before its rename (strace).

With --windows (a Windows tarvo run through the --prefix command, Wine)
only the immutable directory runs, whose folder refuses the new file as a
Windows folder without the right to add one would; the CR LF of the
program's text is read as "\n".

Each group needs something of the machine (mount namespaces, chattr, root
or setpriv, strace); where it is missing, the group prints one line that
says so and is left out. Status 77 when every group was left out.
"""

from __future__ import annotations

import argparse
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from cases import (Report, compare_directory, compare_status,  # noqa: E402
                   compare_text, own_reasons, regular_files)

C_LIBRARY = "glibc"  # whose reasons the program gives (--c-library)
CRLF = False  # the program ends its lines in CR LF (--windows)
from exe_builder import exe, pattern, relocatable  # noqa: E402
from tmpfs import mounts_allowed, on_tmpfs  # noqa: E402

SKIP = 77
TIMEOUT = 60
BANNER = "tarvo version 1.04 - EXE to COM/BIN converter\n"

OLD = b"OLD\n"
OLD_LONG = pattern(3000, 5)
IMAGE = pattern(0x900, 2)                  # IP 100h: 800h bytes written
GOOD = exe(IMAGE)
WRITTEN = IMAGE[0x100:]
RELOCATED = relocatable(pattern(0x300), [(4, 0)], initial_ip=0x100)
NO_SIGNATURE = b"ZM" + bytes(60)
BIG_IMAGE = pattern(65536, 3)
BIG = exe(BIG_IMAGE, initial_ip=0)


# What tarvo says when the system refuses the rename of a whole image: here
# a file mounted on the output's name (the manual quotes it).
REFUSED_RENAME = "tarvo: can't replace output file out.com: Device or resource busy\n"


def failure(message: str) -> str:
    return f"tarvo: {message}, can't convert\n"


def run(argv: list[str], cwd: Path, preexec_fn=None):
    done = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=TIMEOUT, check=False,
                          preexec_fn=preexec_fn)
    if CRLF:
        return (done.stdout.replace(b"\r\n", b"\n"),
                done.stderr.replace(b"\r\n", b"\n"), done.returncode)
    return done.stdout, done.stderr, done.returncode


def outcome_problems(out: bytes, err: bytes, status: int, stderr: str,
                     expected_status: int) -> list[str]:
    problems = compare_text("stdout", BANNER, out)
    problems += compare_text("stderr", own_reasons(stderr, C_LIBRARY), err)
    return problems + compare_status(expected_status, status)


class Group:
    """Cases that share what they need of the machine."""

    def __init__(self, report: Report, name: str):
        self.report = report
        self.name = name

    def add(self, case: str, problems: list[str]) -> None:
        self.report.add(self.name, case, problems)


# ---- A tmpfs in a private mount namespace ---------------------------------

# Runs tarvo with SIGTERM sent to it as it enters its first lseek: the
# seek to the image, once every check has passed and the output is open,
# before the commit.
SIGTERM_AT_FIRST_SEEK = ("strace", "-qq", "-o", "/dev/null", "-e", "trace=lseek",
                         "-e", "inject=lseek:signal=SIGTERM:when=1")

# Empty files until the tmpfs takes no more: no inode is left. (In a
# subshell: a redirection that fails on ":" ends the shell that runs it.)
USE_UP_INODES = 'i=0; while (: > ".fill$i") 2>/dev/null; do i=$((i+1)); done'


def tmpfs_group(tarvo: str, group: Group) -> None:
    if not mounts_allowed():
        print("skip tmpfs: no tmpfs can be mounted in a private mount "
              "namespace here (needs root or CAP_SYS_ADMIN)")
        return
    roomy = "size=1m,nr_inodes=16"
    for name, exe_file, stderr, status, output_after in [
        ("no free inode: input without signature", NO_SIGNATURE,
         failure("invalid EXE file signature"), 1, OLD),
        ("no free inode: EXE with relocation items", RELOCATED,
         failure("EXE has relocatable items"), 1, OLD),
        ("no free inode: converted in place of a longer file", GOOD, "", 0,
         WRITTEN),
    ]:
        older = OLD_LONG if status == 0 else OLD
        after, out, err, code = on_tmpfs(
            tarvo, roomy, {"in.exe": exe_file, "out.com": older},
            USE_UP_INODES, ["in", "out"])
        problems = outcome_problems(out, err, code, stderr, status)
        group.add(name, problems + compare_directory(
            {"in.exe": exe_file, "out.com": output_after}, after))

    # A signal once every check has passed, before the commit: the run ends
    # by it (strace, which sends it, then by the same), and the older file,
    # which this directory would let it remove, stays whole.
    if shutil.which("strace") is None:
        print("skip tmpfs: a signal before the commit in place needs strace")
    else:
        after, out, err, code = on_tmpfs(
            tarvo, roomy, {"in.exe": GOOD, "out.com": OLD_LONG},
            USE_UP_INODES, ["in", "out"], runner=SIGTERM_AT_FIRST_SEEK)
        problems = compare_status(128 + signal.SIGTERM, code)
        group.add("no free inode: SIGTERM before the commit",
                  problems + compare_directory(
                      {"in.exe": GOOD, "out.com": OLD_LONG}, after))

    # 68 KiB of input and 4 KiB of older output on 96 KiB: the 64 KiB image
    # fits neither beside the older file nor over it.
    after, out, err, code = on_tmpfs(
        tarvo, "size=96k,nr_inodes=16", {"in.exe": BIG, "out.bin": OLD},
        USE_UP_INODES, ["in", "out.bin"])
    problems = outcome_problems(
        out, err, code,
        "tarvo: error writing output file, can't convert: No space left on device\n", 1)
    group.add("no free inode, no room for the image over the older file",
              problems + compare_directory({"in.exe": BIG}, after))

    # A file mounted on the output's name cannot be renamed over; tarvo
    # only learns it once the image is written.
    after, out, err, code = on_tmpfs(
        tarvo, roomy, {"in.exe": GOOD, "out.com": OLD},
        "printf bound > .bound && mount --bind .bound out.com", ["in", "out"],
        cleanup="umount out.com")
    problems = outcome_problems(out, err, code, REFUSED_RENAME, 1)
    group.add("a rename refused: a file mounted on the output",
              problems + compare_directory(
                  {"in.exe": GOOD, "out.com": OLD, ".bound": b"bound"}, after))


# ---- An immutable directory -----------------------------------------------

def set_immutable(path: Path, on: bool) -> bool:
    if shutil.which("chattr") is None:
        return False
    done = subprocess.run(["chattr", "+i" if on else "-i", str(path)],
                          capture_output=True, timeout=TIMEOUT, check=False)
    return done.returncode == 0


def immutable_group(tarvo: list[str], group: Group, scratch: Path) -> None:
    probe = scratch / "probe"
    probe.mkdir()
    if os.geteuid() != 0 or not set_immutable(probe, True):
        print("skip immutable: no immutable directory can be made here "
              "(needs root, chattr and a file system that keeps the flag)")
        return
    set_immutable(probe, False)
    for name, exe_file, stderr, status, output_after in [
        ("EXE with relocation items", RELOCATED,
         failure("EXE has relocatable items"), 1, OLD_LONG),
        ("converted in place of a longer file", GOOD, "", 0, WRITTEN),
    ]:
        locked = scratch / name.replace(" ", "_")
        locked.mkdir()
        (locked / "in.exe").write_bytes(exe_file)
        (locked / "out.com").write_bytes(OLD_LONG)
        set_immutable(locked, True)
        try:
            out, err, code = run(tarvo + ["in", "out"], locked)
        finally:
            set_immutable(locked, False)
        problems = outcome_problems(out, err, code, stderr, status)
        group.add(name, problems + compare_directory(
            {"in.exe": exe_file, "out.com": output_after},
            regular_files(locked)))


# ---- As nobody ------------------------------------------------------------

def as_nobody_prefix() -> list[str] | None:
    """What runs a program as nobody: nothing when not root (the tests run
    as an ordinary user already), setpriv as root; None when root cannot."""
    if os.geteuid() != 0:
        return []
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        return None
    if shutil.which("setpriv") is None:
        return None
    return ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
            "--clear-groups"]


def give_to_nobody(path: Path) -> None:
    if os.geteuid() == 0:
        user = pwd.getpwnam("nobody")
        os.chown(path, user.pw_uid, user.pw_gid)


def nobody_group(tarvo: str, group: Group, scratch: Path) -> None:
    prefix = as_nobody_prefix()
    if prefix is None:
        print("skip as nobody: root here, but without setpriv or a user "
              "nobody to run tarvo as an ordinary user")
        return
    # nobody runs its own copy: the build tree may be closed to it.
    scratch.chmod(0o755)
    program = scratch / "tarvo"
    shutil.copy2(tarvo, program)
    program.chmod(0o755)
    as_nobody = [*prefix, str(program)]

    # A directory that takes no new file: the older output, nobody's, is
    # written in place.
    for name, exe_file, stderr, status, output_after in [
        ("mode-555 directory: EXE with relocation items", RELOCATED,
         failure("EXE has relocatable items"), 1, OLD_LONG),
        ("mode-555 directory: converted in place", GOOD, "", 0, WRITTEN),
    ]:
        closed = scratch / name.split(":")[1].strip().replace(" ", "_")
        closed.mkdir()
        (closed / "in.exe").write_bytes(exe_file)
        (closed / "out.com").write_bytes(OLD_LONG)
        give_to_nobody(closed / "out.com")
        closed.chmod(0o555)
        out, err, code = run([*as_nobody, "in", "out"], closed)
        closed.chmod(0o755)
        problems = outcome_problems(out, err, code, stderr, status)
        group.add(name, problems + compare_directory(
            {"in.exe": exe_file, "out.com": output_after}, regular_files(closed)))

    # An output that may not be written is not replaced behind its back,
    # however writable its directory.
    open_dir = scratch / "writable"
    open_dir.mkdir()
    open_dir.chmod(0o777)
    (open_dir / "in.exe").write_bytes(GOOD)
    (open_dir / "out.com").write_bytes(OLD)
    give_to_nobody(open_dir / "out.com")
    (open_dir / "out.com").chmod(0o444)
    out, err, code = run([*as_nobody, "in", "out"], open_dir)
    problems = outcome_problems(
        out, err, code, "tarvo: can't open output file out.com: Permission denied\n", 1)
    group.add("read-only output in a writable directory",
              problems + compare_directory({"in.exe": GOOD, "out.com": OLD},
                                           regular_files(open_dir)))

    if os.geteuid() != 0:
        return
    # A sticky directory lets nobody write root's file but not rename over
    # it: written in place, the file keeps its inode and its owner.
    sticky = scratch / "sticky"
    sticky.mkdir()
    sticky.chmod(0o1777)
    (sticky / "in.exe").write_bytes(GOOD)
    (sticky / "out.com").write_bytes(OLD_LONG)
    (sticky / "out.com").chmod(0o666)
    inode = (sticky / "out.com").stat().st_ino
    out, err, code = run([*as_nobody, "in", "out"], sticky)
    problems = outcome_problems(out, err, code, "", 0)
    after = (sticky / "out.com").stat()
    if after.st_ino != inode or after.st_uid != 0:
        problems.append("out.com was replaced rather than written in place")
    group.add("another owner's file in a sticky directory",
              problems + compare_directory({"in.exe": GOOD, "out.com": WRITTEN},
                                           regular_files(sticky)))


# ---- As root: the owner of a replaced file --------------------------------

def owner_group(tarvo: str, group: Group, scratch: Path) -> None:
    if os.geteuid() != 0:
        print("skip owner: only root replaces a file of another user")
        return
    try:
        user = pwd.getpwnam("nobody")
    except KeyError:
        print("skip owner: no user nobody")
        return
    directory = scratch / "owned"
    directory.mkdir()
    (directory / "in.exe").write_bytes(GOOD)
    (directory / "out.com").write_bytes(OLD)
    os.chown(directory / "out.com", user.pw_uid, user.pw_gid)
    (directory / "out.com").chmod(0o4755)
    out, err, code = run([tarvo, "in", "out"], directory)
    problems = outcome_problems(out, err, code, "", 0)
    status = (directory / "out.com").stat()
    shown = (status.st_uid, status.st_gid, oct(status.st_mode & 0o7777))
    wanted = (user.pw_uid, user.pw_gid, oct(0o4755))
    if shown != wanted:
        problems.append(f"owner, group and mode {shown}, expected {wanted}")
    group.add("a set-user-ID file of nobody's replaced by root",
              problems + compare_directory({"in.exe": GOOD, "out.com": WRITTEN},
                                           regular_files(directory)))


# ---- The order of fsync and rename ----------------------------------------

FSYNC = re.compile(r"^\d+ +f(?:data)?sync\(\d+<(?P<path>[^>]*)>\) += 0$")
RENAME = re.compile(r'^\d+ +rename(?:at2?)?\(.*"(?P<from>[^"]*)", .*"(?P<to>[^"]*)"'
                    r"(?:, \w+)?\) += 0$")


def sync_group(tarvo: str, group: Group, scratch: Path) -> None:
    if shutil.which("strace") is None:
        print("skip sync order: strace is not installed (Debian package "
              "strace)")
        return
    directory = scratch / "synced"
    directory.mkdir()
    (directory / "in.exe").write_bytes(GOOD)
    (directory / "out.com").write_bytes(OLD)
    log = scratch / "strace.log"
    out, err, code = run(["strace", "-f", "-y", "-qq", "-o", str(log),
                          "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
                          tarvo, "in", "out"], directory)
    problems = outcome_problems(out, err, code, "", 0)
    problems += compare_directory({"in.exe": GOOD, "out.com": WRITTEN},
                                  regular_files(directory))
    lines = log.read_text().splitlines()
    synced = [(i, FSYNC.match(line)["path"]) for i, line in enumerate(lines)
              if FSYNC.match(line)]
    renamed = [(i, RENAME.match(line)) for i, line in enumerate(lines)
               if RENAME.match(line)]
    if len(renamed) != 1 or renamed[0][1]["to"] != "out.com":
        problems.append(f"expected one rename onto out.com:\n      "
                        + "\n      ".join(lines))
    else:
        at, rename = renamed[0]
        new_file = rename["from"]
        if not any(i < at and Path(path).name == new_file
                   for i, path in synced):
            problems.append(f"no fsync of {new_file} before its rename:\n      "
                            + "\n      ".join(lines))
    group.add("the new file is synced before it takes the name", problems)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tarvo", required=True)
    parser.add_argument("--c-library", choices=["glibc", "musl"], default="glibc",
                        help="whose reasons (strerror) the program gives")
    parser.add_argument("--prefix", help="the command that runs the program (Wine)")
    parser.add_argument("--windows", action="store_true",
                        help="a Windows program: the immutable directory only")
    options = parser.parse_args()
    global C_LIBRARY, CRLF
    C_LIBRARY = options.c_library
    CRLF = options.windows
    tarvo = os.path.abspath(options.tarvo)
    prefixed = ([options.prefix] if options.prefix else []) + [tarvo]
    # LeakSanitizer cannot run under ptrace, nor as another user's process.
    options_now = os.environ.get("ASAN_OPTIONS", "")
    os.environ["ASAN_OPTIONS"] = f"{options_now}:detect_leaks=0".lstrip(":")
    report = Report()
    groups = [
        ("in place on a tmpfs", lambda g, s: tmpfs_group(tarvo, g)),
        ("in place in an immutable directory",
         lambda g, s: immutable_group(prefixed, g, s)),
        ("as nobody", lambda g, s: nobody_group(tarvo, g, s)),
        ("owner", lambda g, s: owner_group(tarvo, g, s)),
        ("sync order", lambda g, s: sync_group(tarvo, g, s)),
    ]
    if options.windows:
        groups = [group for group in groups if "immutable" in group[0]]
    for name, body in groups:
        scratch = Path(tempfile.mkdtemp(prefix="e2e_replacing_"))
        try:
            body(Group(report, name), scratch)
        except (OSError, subprocess.TimeoutExpired) as error:
            report.add(name, "the group ran", [f"could not run: {error}"])
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
    if report.passed + report.failed == 0:
        print("SKIP: nothing here lets these cases run")
        return SKIP
    return report.finish()


if __name__ == "__main__":
    sys.exit(main())
