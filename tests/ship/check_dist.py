#!/usr/bin/env python3
"""Checks the release that scripts/dist wrote.

    check_dist.py DIST --source TOP --host-tarvo PATH

DIST must hold exactly the Debian package, the DOS package (ZIP), the
floppy image, the source tarball and SHA256SUMS, each as a user gets it:
the .deb clean under lintian, installable on this system (apt-get
--simulate), with the files it should have and programs that run from a
copy unpacked with dpkg-deb -x, on which the examples of its documents run
as written (run_examples.py); the ZIP in the layout of DOS package
managers, 8.3 names only, its text files fit for DOS; the floppy a 1.44 MB
FAT12 image with the DOS programs of the ZIP; the tarball the commit's
tree, in which scripts/check-format works and scripts/dist refuses.
"""

from __future__ import annotations

import argparse
import contextlib
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import run_examples  # noqa: E402

DOS_NAME = re.compile(r"^[A-Z0-9_$~!#%&'(){}@^`-]{1,8}"
                      r"(\.[A-Z0-9_$~!#%&'(){}@^`-]{1,3})?$")
# The DOS programs and their manual, as the Debian package installs them.
DOS_PROGRAMS = ("RTEVIEW.COM", "TARVO.COM", "MEMDUMP.COM")
DOS_FILES = DOS_PROGRAMS + ("README.TXT",)
LSM_FIELDS = ("Title", "Version", "Entered-date", "Description", "Keywords",
              "Author", "Platforms", "Copying-policy")


class Checks:
    def __init__(self):
        self.failed = 0

    def report(self, label: str, problems: list[str]) -> None:
        print(f"{'FAIL' if problems else 'ok  '} {label}")
        for problem in problems:
            print(f"    {problem}")
        self.failed += bool(problems)


def run(argv, check=False, **kwargs) -> subprocess.CompletedProcess:
    return subprocess.run(argv, capture_output=True, text=True,
                          timeout=300, check=check, **kwargs)


def project(top: Path) -> tuple[str, str]:
    """The package name and version, as the build defines them."""
    text = (top / "CMakeLists.txt").read_text()
    found = re.search(r"project\((\w+) VERSION ([0-9.]+)", text)
    if not found:
        sys.exit("no project(NAME VERSION x.y) in CMakeLists.txt")
    return found.group(1), found.group(2)


def dos_text_problems(name: str, data: bytes) -> list[str]:
    """Plain ASCII, CR LF line ends, at most 79 columns."""
    problems = []
    if any(b > 0x7E or (b < 0x20 and b not in (0x0D, 0x0A)) for b in data):
        problems.append(f"{name}: not plain ASCII")
    if not data.endswith(b"\r\n"):
        problems.append(f"{name}: does not end with CR LF")
    lines = data.split(b"\r\n")
    for number, line in enumerate(lines[:-1], 1):
        if b"\n" in line or b"\r" in line:
            problems.append(f"{name}: line {number} has a bare CR or LF")
        if len(line) > 79:
            problems.append(f"{name}: line {number} has {len(line)} columns")
    return problems


def simulate_install(deb: Path, pkg: str) -> subprocess.CompletedProcess:
    """apt-get install --simulate of the package, against a copy of the
    system's package state without any installed copy of it: the answer
    then does not hang on what other work on the machine has installed (the
    package itself, at this version, would say "already the newest"), nor
    wait for or fail on the lock of an apt run in progress. Its package
    cache is built in memory: one built from the copy, written to the
    system's cache files (as root, where they are enabled), would replace
    the cache other apt runs use."""
    status = Path("/var/lib/dpkg/status")
    stanzas = status.read_text("utf-8", "replace").split("\n\n") if status.exists() else []
    kept = [s for s in stanzas if not re.match(rf"Package: {re.escape(pkg)}\n", s.lstrip("\n"))]
    with tempfile.TemporaryDirectory() as scratch:
        copy = Path(scratch) / "status"
        copy.write_text("\n\n".join(kept), "utf-8")
        return run(["apt-get", "install", "--simulate",
                    "-o", f"Dir::State::status={copy}", "-o", "Debug::NoLocking=true",
                    "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=",
                    f"./{deb.name}"], cwd=deb.parent)


def check_deb(checks: Checks, deb: Path, top: Path, pkg: str, version: str,
              host_tarvo: str) -> dict[str, bytes]:
    """Gives the DOS programs and README.TXT that the package holds."""
    lint = run(["lintian", "--fail-on", "error,warning", str(deb)])
    checks.report("deb: lintian has no error and no warning",
                  [] if lint.returncode == 0 else
                  [line for line in lint.stdout.splitlines()] or
                  [lint.stderr.strip()])

    simulate = simulate_install(deb, pkg)
    checks.report("deb: apt-get install --simulate resolves it",
                  [] if simulate.returncode == 0 and
                  f"Inst {pkg} " in simulate.stdout else
                  (simulate.stdout + simulate.stderr).splitlines()[-8:])

    listing = run(["dpkg-deb", "--contents", str(deb)]).stdout
    files = sorted(line.split()[-1].lstrip(".") for line in
                   listing.splitlines() if not line.startswith("d"))
    doc = f"/usr/share/doc/{pkg}"
    expected = [
        "/usr/bin/rteview", "/usr/bin/tarvo",
        "/usr/share/man/man1/rteview.1.gz", "/usr/share/man/man1/tarvo.1.gz",
        f"{doc}/README.md", f"{doc}/changelog.gz", f"{doc}/copyright",
    ] + [f"/usr/share/{pkg}/dos/{name}" for name in DOS_FILES] + [
        f"{doc}/{p.relative_to(top).as_posix()}"
        for p in (top / "examples").rglob("*") if p.is_file()] + [
        f"{doc}/examples/memory_image.py"]
    missing = sorted(set(expected) - set(files))
    extra = sorted(set(files) - set(expected))
    checks.report("deb: its file list",
                  [f"missing {name}" for name in missing] +
                  [f"unexpected {name}" for name in extra])

    programs: dict[str, bytes] = {}
    with tempfile.TemporaryDirectory() as scratch:
        root = Path(scratch) / "root"
        unpacked = run(["dpkg-deb", "-x", str(deb), str(root)])
        if unpacked.returncode != 0:
            checks.report("deb: dpkg-deb -x", [unpacked.stderr.strip()])
            return programs
        problems = []
        for name in ("rteview", "tarvo"):
            said = run([str(root / "usr/bin" / name), "--version"])
            if (said.stdout, said.returncode) != (f"{name} {version}\n", 0):
                problems.append(f"{name} --version: {said.stdout!r} "
                                f"status {said.returncode}")
        checks.report("deb: the unpacked programs tell their version",
                      problems)

        # The bundled example, converted by the packaged tarvo and by the
        # host build's, each in a scratch directory of its own.
        examples = root / doc.lstrip("/") / "examples"
        outputs = []
        for label, tarvo in (("package", root / "usr/bin/tarvo"),
                             ("build", Path(host_tarvo).resolve())):
            work = Path(scratch) / label
            work.mkdir()
            shutil.copy(examples / "tarvo" / "hello.exe", work)
            done = run([str(tarvo), "hello"], cwd=work)
            com = work / "hello.com"
            outputs.append(com.read_bytes() if com.exists() else None)
            if done.returncode != 0:
                outputs[-1] = None
        checks.report("deb: tarvo converts the bundled example as the build's "
                      "does", [] if outputs[0] is not None and
                      outputs[0] == outputs[1] else
                      [f"outputs: {[None if o is None else len(o) for o in outputs]}"])
        # Every example of the documents, as a user of the package types it.
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            passed, failed = run_examples.run_examples(root.resolve())
        checks.report("deb: the examples of README.md and the manual pages "
                      "run as written",
                      [line for line in output.getvalue().splitlines()
                       if not line.startswith(("ok", "skip"))] if failed or
                      not passed else [])
        report = run([str(root / "usr/bin/rteview"), "0x60",
                      str(examples / "driver.img")])
        checks.report("deb: rteview reports the bundled example image",
                      [] if report.returncode == 0 and
                      "STATS found at" in report.stdout else
                      [f"status {report.returncode}: {report.stdout!r}"])
        for name in DOS_FILES:
            programs[name] = (root / f"usr/share/{pkg}/dos" / name).read_bytes()
    return programs


def check_zip(checks: Checks, path: Path, pkg: str, version: str,
              dos_programs: dict[str, bytes]) -> dict[str, bytes]:
    """Gives the files of the ZIP by name."""
    PKG = pkg.upper()
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        files = {n: archive.read(n) for n in names if not n.endswith("/")}
    problems = [f"{name}: not 8.3" for name in names
                for part in name.rstrip("/").split("/")
                if not DOS_NAME.match(part)]
    if not re.fullmatch(r"[a-z0-9_]{1,8}", pkg):
        problems.append(f"package name {pkg!r} is no DOS package name")
    checks.report("zip: 8.3 names only", problems)

    required = [f"APPINFO/{PKG}.LSM"] + [f"BIN/{n}" for n in DOS_PROGRAMS] + [
                f"DOC/{PKG}/README.TXT", f"DOC/{PKG}/LICENSE.TXT",
                f"SOURCE/{PKG}/SOURCES.ZIP"]
    checks.report("zip: the package layout",
                  [f"missing {name}" for name in required
                   if name not in files] +
                  [f"unexpected {name}" for name in files
                   if name not in required])

    problems = []
    for name in (f"APPINFO/{PKG}.LSM", f"DOC/{PKG}/README.TXT",
                 f"DOC/{PKG}/LICENSE.TXT"):
        problems += dos_text_problems(name, files.get(name, b"\r\n"))
    readme = files.get(f"DOC/{PKG}/README.TXT", b"").decode("ascii", "replace")
    for word in ("RTEVIEW", "TARVO", "MEMDUMP", "386", "MIT", version, "/I"):
        if word not in readme:
            problems.append(f"README.TXT does not mention {word!r}")
    if "MIT License" not in files.get(f"DOC/{PKG}/LICENSE.TXT", b"").decode(
            "ascii", "replace"):
        problems.append("LICENSE.TXT is not the MIT license")
    checks.report("zip: DOS text files (ASCII, CR LF, 79 columns)", problems)

    lsm = files.get(f"APPINFO/{PKG}.LSM", b"").decode("ascii", "replace")
    lines = lsm.split("\r\n")
    fields = dict(re.match(r"([\w-]+):\s*(.*)", line).groups()
                  for line in lines if re.match(r"[\w-]+:", line))
    problems = [f"no {field}" for field in LSM_FIELDS if not fields.get(field)]
    if lines[:1] != ["Begin3"] or "End" not in lines:
        problems.append("not framed by Begin3 and End")
    if fields.get("Version") != version:
        problems.append(f"Version {fields.get('Version')!r}, not {version}")
    if fields.get("Copying-policy") != "MIT":
        problems.append(f"Copying-policy {fields.get('Copying-policy')!r}")
    if not re.fullmatch(r"\d{4}-\d\d-\d\d", fields.get("Entered-date", "")):
        problems.append("Entered-date is no YYYY-MM-DD date")
    checks.report("zip: the LSM fields", problems)

    problems = [f"{name} differs from the Debian package's"
                for name, data in dos_programs.items()
                if files.get(f"DOC/{PKG}/{name}" if name.endswith(".TXT")
                             else f"BIN/{name}") != data]
    checks.report("zip: the same DOS programs and README.TXT as the Debian "
                  "package", problems)

    with zipfile.ZipFile(io.BytesIO(files.get(f"SOURCE/{PKG}/SOURCES.ZIP",
                                               b"PK\5\6" + bytes(18)))) as src:
        inner = src.namelist()
    checks.report("zip: SOURCES.ZIP holds the source tree",
                  [] if f"{pkg}-{version}/CMakeLists.txt" in inner else
                  [f"no {pkg}-{version}/CMakeLists.txt among {len(inner)}"])
    return files


def check_floppy(checks: Checks, image: Path, zip_files: dict[str, bytes],
                 pkg: str) -> None:
    data = image.read_bytes()
    problems = []
    if len(data) != 1474560:
        problems.append(f"{len(data)} bytes, not 1474560")
    if data[54:62] != b"FAT12   ":
        problems.append(f"file system type {data[54:62]!r}, not FAT12")
    checks.report("floppy: a 1.44 MB FAT12 image", problems)

    listing = run(["mdir", "-b", "-i", str(image), "::"])
    names = sorted(n.split("/")[-1] for n in listing.stdout.split())
    expected = sorted(list(DOS_PROGRAMS) + ["README.TXT", "LICENSE.TXT"])
    problems = [] if names == expected else [f"holds {names}"]
    PKG = pkg.upper()
    sources = {**{name: f"BIN/{name}" for name in DOS_PROGRAMS},
               "README.TXT": f"DOC/{PKG}/README.TXT",
               "LICENSE.TXT": f"DOC/{PKG}/LICENSE.TXT"}
    for name in names:
        copy = subprocess.run(["mcopy", "-i", str(image), f"::{name}", "-"],
                              capture_output=True, check=False)
        if copy.returncode != 0 or copy.stdout != zip_files.get(
                sources.get(name, "")):
            problems.append(f"{name} differs from the ZIP's")
    checks.report("floppy: the DOS programs, README.TXT and LICENSE.TXT of "
                  "the ZIP", problems)


def check_tarball(checks: Checks, path: Path, top: Path, pkg: str,
                  version: str) -> None:
    prefix = f"{pkg}-{version}/"
    with tarfile.open(path) as archive:
        names = archive.getnames()
        cmake = archive.extractfile(prefix + "CMakeLists.txt")
        same = cmake is not None and cmake.read() == (
            top / "CMakeLists.txt").read_bytes()
    problems = [f"{name} outside {prefix}" for name in names
                if not (name + "/").startswith(prefix)]
    problems += [f"{name}: build output" for name in names
                 if name.startswith(prefix + "build/")]
    for name in ("CMakeLists.txt", "LICENSE", "README.md", "scripts/dist"):
        if prefix + name not in names:
            problems.append(f"no {prefix}{name}")
    if not same:
        problems.append("its CMakeLists.txt is not the tree's")
    checks.report("source tarball: the commit's tree under one folder",
                  problems)

    # Its scripts, run as a user of the tarball would, where there is no git
    # tree, and where it is unpacked inside another git work tree (a clone's
    # build folder, a home folder kept in git): check-format finds the files
    # all the same, dist refuses in one line that says why.
    for where in ("alone", "inside another git work tree"):
        with tempfile.TemporaryDirectory() as scratch:
            # No git tree above the scratch folder may stand in for the
            # missing one.
            environment = dict(os.environ, GIT_CEILING_DIRECTORIES=scratch)
            if where != "alone":
                run(["git", "init", "-q", scratch], check=True)
                environment = dict(os.environ)
            with tarfile.open(path) as archive:
                # The filter argument is missing from some Python 3.11 builds.
                archive.extractall(scratch, **(
                    {"filter": "tar"} if hasattr(tarfile, "tar_filter") else {}))
            tree = Path(scratch) / prefix
            formatted = run(["scripts/check-format"], cwd=tree, env=environment)
            sources = sorted(p for p in tree.rglob("*")
                             if p.suffix in (".cc", ".h", ".c"))
            said = formatted.stdout.strip()
            checks.report(
                f"source tarball ({where}): scripts/check-format checks its "
                "C++ files",
                [] if formatted.returncode == 0 and
                said == f"format: {len(sources)} files as .clang-format says" else
                [f"status {formatted.returncode}, {len(sources)} files: "
                 f"{(formatted.stdout + formatted.stderr).strip()!r}"])
            dist = run(["scripts/dist"], cwd=tree, env=environment)
            lines = dist.stderr.splitlines()
            checks.report(
                f"source tarball ({where}): scripts/dist refuses in one line",
                [] if dist.returncode == 1 and len(lines) == 1 and
                "no git clone" in lines[0] and not dist.stdout else
                [f"status {dist.returncode}: {(dist.stdout + dist.stderr)[:300]!r}"])


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dist", type=Path)
    parser.add_argument("--source", type=Path, required=True)
    parser.add_argument("--host-tarvo", required=True)
    options = parser.parse_args()
    pkg, version = project(options.source)
    dist = options.dist
    checks = Checks()

    present = sorted(p.name for p in dist.iterdir())
    debs = [n for n in present if re.fullmatch(
        rf"{pkg}_{re.escape(version)}_[a-z0-9]+\.deb", n)]
    expected = sorted(debs[:1] + [f"{pkg}.zip", f"{pkg}.img",
                                  f"{pkg}-{version}.tar.gz", "SHA256SUMS"])
    checks.report("dist: exactly the five artifacts",
                  [] if present == expected else
                  [f"holds {present}, expected {expected}"])
    if len(debs) != 1 or present != expected:
        return 1

    sums = {}
    for line in (dist / "SHA256SUMS").read_text().splitlines():
        digest, name = line.split(maxsplit=1)
        sums[name.lstrip("*")] = digest
    others = [n for n in expected if n != "SHA256SUMS"]
    problems = [] if sorted(sums) == others else [f"lists {sorted(sums)}"]
    problems += [f"{name}: wrong digest" for name in others if sums.get(name)
                 != hashlib.sha256((dist / name).read_bytes()).hexdigest()]
    checks.report("dist: SHA256SUMS", problems)

    dos_programs = check_deb(checks, dist / debs[0], options.source, pkg,
                             version, options.host_tarvo)
    zip_files = check_zip(checks, dist / f"{pkg}.zip", pkg, version,
                          dos_programs)
    check_floppy(checks, dist / f"{pkg}.img", zip_files, pkg)
    check_tarball(checks, dist / f"{pkg}-{version}.tar.gz", options.source,
                  pkg, version)
    print(f"{checks.failed} check(s) failed" if checks.failed else
          "release checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
