#!/usr/bin/env python3
"""Checks the release that scripts/dist wrote.

    check_dist.py DIST --source TOP --host-tarvo PATH

DIST must hold exactly the Debian package, the DOS package (ZIP), the
floppy image, the source tarball, the static Linux programs' tarball, the
Windows programs' ZIP and SHA256SUMS, each as a user gets it:
the .deb clean under lintian, installable on this system (apt-get
--simulate), with the files it should have and programs that run from a
copy unpacked with dpkg-deb -x, on which the examples of its documents run
as written (run_examples.py); the ZIP in the layout of DOS package
managers, 8.3 names only, its text files fit for DOS; the floppy a 1.44 MB
FAT12 image with the DOS programs of the ZIP; the tarball the commit's
tree, in which scripts/check-format works and scripts/dist refuses; the
static programs needing nothing to load, and working as the build's; the
Windows programs working as the build's under Wine (--wine-run).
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


def version_problems(name: str, command: list[str], version: str) -> list[str]:
    """`command --version` must print the program's name and `version`."""
    said = run([*command, "--version"])
    if (said.stdout, said.returncode) == (f"{name} {version}\n", 0):
        return []
    return [f"{name} --version: {said.stdout!r} status {said.returncode}"]


def example_report_problems(command: list[str], image: Path) -> list[str]:
    """rteview (`command`) must find the statistics in the example image."""
    report = run([*command, "0x60", str(image)])
    if report.returncode == 0 and "STATS found at" in report.stdout:
        return []
    return [f"status {report.returncode}: {report.stdout!r}"]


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
            problems += version_problems(name, [str(root / "usr/bin" / name)],
                                         version)
        checks.report("deb: the unpacked programs tell their version",
                      problems)

        # The bundled example, converted by the packaged tarvo and by the
        # host build's, each in a scratch directory of its own.
        examples = root / doc.lstrip("/") / "examples"
        checks.report("deb: tarvo converts the bundled example as the build's "
                      "does",
                      converts_like_build(root / "usr/bin/tarvo", host_tarvo,
                                          examples / "tarvo" / "hello.exe",
                                          Path(scratch)))
        # Every example of the documents, as a user of the package types it.
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            passed, failed = run_examples.run_examples(root.resolve())
        checks.report("deb: the examples of README.md and the manual pages "
                      "run as written",
                      [line for line in output.getvalue().splitlines()
                       if not line.startswith(("ok", "skip"))] if failed or
                      not passed else [])
        checks.report("deb: rteview reports the bundled example image",
                      example_report_problems([str(root / "usr/bin/rteview")],
                                              examples / "driver.img"))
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


def converts_like_build(tarvo: Path, host_tarvo: str, example: Path,
                        scratch: Path) -> list[str]:
    """Problems unless `tarvo` converts `example` as the host build's does,
    each in a scratch directory of its own."""
    outputs = []
    for label, program in (("release", tarvo), ("build", Path(host_tarvo).resolve())):
        work = scratch / label
        work.mkdir()
        shutil.copy(example, work / "hello.exe")
        done = run([str(program), "hello"], cwd=work)
        com = work / "hello.com"
        outputs.append(com.read_bytes() if done.returncode == 0 and com.exists() else None)
    return [] if outputs[0] is not None and outputs[0] == outputs[1] else \
        [f"outputs: {[None if o is None else len(o) for o in outputs]}"]


def check_static(checks: Checks, path: Path, top: Path, pkg: str,
                 version: str, host_tarvo: str) -> None:
    prefix = f"{pkg}-{version}-linux-x86_64/"
    expected = {"bin/rteview": None, "bin/tarvo": None,
                "man/man1/rteview.1": top / "doc/rteview.1",
                "man/man1/tarvo.1": top / "doc/tarvo.1",
                "README.md": top / "README.md", "LICENSE": top / "LICENSE"}
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        with tarfile.open(path) as archive:
            members = archive.getmembers()
            files = sorted(m.name.removeprefix(prefix) for m in members if m.isfile())
            archive.extractall(scratch / "unpacked")  # our own archive
        root = scratch / "unpacked" / prefix
        problems = [f"{m.name} outside {prefix}" for m in members
                    if not (m.name + "/").startswith(prefix)]
        problems += [] if files == sorted(expected) else [f"holds {files}"]
        problems += [f"{name} differs from the tree's"
                     for name, source in expected.items() if source
                     and (root / name).exists()
                     and (root / name).read_bytes() != source.read_bytes()]
        checks.report("static tarball: the programs, manual pages, README and "
                      "LICENSE", problems)
        if files != sorted(expected):
            return

        problems = []
        for name in ("rteview", "tarvo"):
            program = root / "bin" / name
            headers = run(["readelf", "--program-headers", str(program)]).stdout
            if "INTERP" in headers or "DYNAMIC" in headers:
                problems.append(f"{name}: not static")
            problems += version_problems(name, [str(program)], version)
        checks.report("static tarball: static programs that tell their version",
                      problems)
        checks.report("static tarball: tarvo converts the example as the "
                      "build's does",
                      converts_like_build(root / "bin/tarvo", host_tarvo,
                                          top / "examples/tarvo/hello.exe", scratch))
        checks.report("static tarball: rteview reports the example image",
                      example_report_problems([str(root / "bin/rteview")],
                                              top / "examples/driver.img"))


def check_windows(checks: Checks, path: Path, top: Path, pkg: str,
                  version: str, host_tarvo: str, wine_run: str | None) -> None:
    prefix = f"{pkg}-{version}-win64/"
    expected = ["LICENSE.txt", "README.txt", "rteview.exe", "rteview.html",
                "tarvo.exe", "tarvo.html"]
    with zipfile.ZipFile(path) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        files = {n.removeprefix(prefix): archive.read(n) for n in names}
    problems = [f"{name} outside {prefix}" for name in names
                if not name.startswith(prefix)]
    problems += [] if sorted(files) == expected else [f"holds {sorted(files)}"]
    for name, source in (("README.txt", "README.md"), ("LICENSE.txt", "LICENSE")):
        if files.get(name) != (top / source).read_bytes().replace(b"\n", b"\r\n"):
            problems.append(f"{name} is not {source} with CR LF")
    for name in ("rteview.html", "tarvo.html"):
        text = files.get(name, b"").decode("utf-8", "replace")
        if not text.lstrip().lower().startswith("<!doctype html") or \
                name.split(".")[0].upper() not in text:
            problems.append(f"{name} is no manual page in HTML")
    for name in ("rteview.exe", "tarvo.exe"):
        if not files.get(name, b"").startswith(b"MZ"):
            problems.append(f"{name} is no Windows program")
    checks.report("windows zip: the programs, README.txt, LICENSE.txt and the "
                  "manual pages", problems)
    if sorted(files) != expected:
        return
    if wine_run is None:
        checks.report("windows zip: its programs under Wine",
                      ["no --wine-run given: not run"])
        return

    wine_run = str(Path(wine_run).resolve())
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        for name in ("rteview.exe", "tarvo.exe"):
            (scratch / name).write_bytes(files[name])
        problems = []
        for name in ("rteview", "tarvo"):
            problems += version_problems(
                name, [wine_run, str(scratch / f"{name}.exe")], version)
        checks.report("windows zip: the programs tell their version under Wine",
                      problems)
        # tarvo.exe on the example, run through Wine from a scratch folder.
        runner = scratch / "tarvo-under-wine"
        runner.write_text(f"#!/bin/sh\nexec '{wine_run}' '{scratch / 'tarvo.exe'}' \"$@\"\n")
        runner.chmod(0o755)
        checks.report("windows zip: tarvo converts the example as the build's "
                      "does, under Wine",
                      converts_like_build(runner, host_tarvo,
                                          top / "examples/tarvo/hello.exe", scratch))
        checks.report("windows zip: rteview reports the example image under Wine",
                      example_report_problems(
                          [wine_run, str(scratch / "rteview.exe")],
                          top / "examples/driver.img"))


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
    parser.add_argument("--wine-run",
                        help="runs a Windows program under Wine (the windows "
                        "preset's build/windows/wine-run)")
    options = parser.parse_args()
    pkg, version = project(options.source)
    dist = options.dist
    checks = Checks()

    present = sorted(p.name for p in dist.iterdir())
    debs = [n for n in present if re.fullmatch(
        rf"{pkg}_{re.escape(version)}_[a-z0-9]+\.deb", n)]
    static = f"{pkg}-{version}-linux-x86_64.tar.gz"
    windows = f"{pkg}-{version}-win64.zip"
    expected = sorted(debs[:1] + [f"{pkg}.zip", f"{pkg}.img",
                                  f"{pkg}-{version}.tar.gz", static, windows,
                                  "SHA256SUMS"])
    checks.report("dist: exactly the seven artifacts",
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
    check_static(checks, dist / static, options.source, pkg, version,
                 options.host_tarvo)
    check_windows(checks, dist / windows, options.source, pkg, version,
                  options.host_tarvo, options.wine_run)
    print(f"{checks.failed} check(s) failed" if checks.failed else
          "release checks passed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
