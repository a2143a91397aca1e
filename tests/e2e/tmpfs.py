"""tarvo run on a fresh tmpfs of its own, in a private mount namespace."""

from __future__ import annotations

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from cases import regular_files

TIMEOUT = 300  # guards against a hang only

# Mounts a tmpfs with options $1 on $2, copies the files of $3 into it, runs
# the shell text $4 there (to use up its inodes, to mount over a file), runs
# tarvo ($5...) in it, runs $CLEANUP, and copies what is left back to $3,
# with the streams and the status.
SCRIPT = r'''
options=$1 disk=$2 files=$3 setup=$4; shift 4
mount -t tmpfs -o "$options" tmpfs "$disk" || exit 90
cp -p "$files"/* "$disk"/ && rm -f "$files"/* || exit 91
cd "$disk" || exit 92
eval "$setup" || exit 93
"$@" > "$files/.stdout" 2> "$files/.stderr"
echo $? > "$files/.status"
eval "$CLEANUP"
rm -f .fill*
cp -pR "$disk"/. "$files"/
'''


def mounts_allowed() -> bool:
    """Whether a tmpfs can be mounted in a private mount namespace here."""
    if shutil.which("unshare") is None:
        return False
    with tempfile.TemporaryDirectory() as where:
        probe = subprocess.run(
            ["unshare", "-m", "sh", "-c",
             'mount -t tmpfs -o size=64k,nr_inodes=8 tmpfs "$0"', where],
            capture_output=True, timeout=TIMEOUT, check=False)
        return probe.returncode == 0


def on_tmpfs(tarvo: str, options: str, files: dict[str, bytes], setup: str,
             args: list[str], cleanup: str = "", runner: tuple[str, ...] = ()):
    """(files after, stdout, stderr, status) of tarvo on a fresh tmpfs
    mounted with `options`, run by `runner` (its path then `args` follow)
    when one is given."""
    with tempfile.TemporaryDirectory() as root:
        disk = Path(root) / "disk"
        kept = Path(root) / "files"
        disk.mkdir()
        kept.mkdir()
        for name, content in files.items():
            (kept / name).write_bytes(content)
        subprocess.run(["unshare", "-m", "sh", "-c", SCRIPT, "on_tmpfs",
                        options, str(disk), str(kept), setup,
                        *runner, tarvo, *args],
                       env={**os.environ, "CLEANUP": cleanup},
                       timeout=TIMEOUT, check=False)
        after = regular_files(kept)
        out = after.pop(".stdout", b"")
        err = after.pop(".stderr", b"")
        status = int(after.pop(".status", b"-1").strip() or -1)
        return after, out, err, status
