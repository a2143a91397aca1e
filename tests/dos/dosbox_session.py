"""dosbox_session.py - runs DOS programs in one DOSBox start and collects results.

A session is a list of units; a unit is a list of steps run in order; a step is
one program run under CAPTURE.COM, with its standard output and standard error
in files (or both in one file, in the order a console shows them) and its exit
code recorded. Every unit that needs the fake packet driver gets it installed
once per DOSBox start (FAKEPKT I); its own steps load the driver's segment.

One batch file runs every unit. DOSBox runs under the host's `timeout`, and the
runner also watches the results directory: when no step finishes for
STALL_SECONDS beyond the longest watchdog limit of the steps (CAPTURE's own
is about a minute), DOSBox is ended.
A unit without all its results is then reported as hung, and DOSBox starts
again with the units after it, so one hang costs one unit, not the suite.
"""

import dataclasses
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

# Longest command tail a PSP holds (127 bytes with the final CR).
MAX_TAIL = 126

# Hang guards, all generous: a busy host slows DOSBox down many times over
# (the whole suite takes seconds on an idle one).
TICKS_PER_SECOND = 18.2
CAPTURE_TICKS = 1092  # CAPTURE.COM's own watchdog limit (tools/capture.cc)
# No new result for this long, beyond the longest watchdog limit of the
# steps, counts as a hang of DOSBox itself (seconds).
STALL_SECONDS = 30
# Beyond stalls, a start may not take longer than this (seconds).
START_LIMIT_BASE = 300
START_LIMIT_PER_STEP = 5
# Starts after which the remaining units are given up.
MAX_STARTS = 4

CONFIG = """\
[sdl]
fullscreen=false
[dosbox]
memsize=16
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[midi]
mpu401=none
mididevice=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[joystick]
joysticktype=none
[dos]
xms=true
ems=false
umb=false
keyboardlayout=none
"""


@dataclasses.dataclass
class Step:
    """One program run under CAPTURE.COM."""
    key: str             # at most 5 characters: names the result files
    program: str         # DOS name of the program, extension included
    tail: str = ""       # command tail as the program receives it
    combined: bool = False
    drive_c: pathlib.Path | None = None  # mounted as C: and made current
    ticks: int | None = None             # CAPTURE's watchdog limit, if not its own
    memory: int | None = None            # most paragraphs the program gets
    drive_c_type: str | None = None      # "cdrom": C: is read-only
    inject: str | None = None            # CAPTURE's /B:fn:n, /F:fn:n or /E:fn:n
    setup: tuple[str, ...] = ()          # batch lines before the run
    output: str | None = None            # DOS name of standard output's file,
                                         # when not the results' own (the
                                         # cleanup brings it back as .OUT)
    cleanup: tuple[str, ...] = ()        # batch lines after it


@dataclasses.dataclass
class Unit:
    """Steps that belong together: when one hangs, the unit fails whole."""
    name: str
    steps: list[Step]
    needs_driver: bool = False


@dataclasses.dataclass
class StepResult:
    out: bytes
    err: bytes
    code: str            # "7 0", "TIMEOUT", "EXEC 2"

    @property
    def exit_status(self):
        """The exit code, or None when the program did not end normally."""
        parts = self.code.split()
        if len(parts) == 2 and parts[1] == "0" and parts[0].isdigit():
            return int(parts[0])
        return None


@dataclasses.dataclass
class SessionResult:
    steps: dict[str, StepResult]
    failed_units: dict[str, str]      # unit name -> why it has no results
    driver_segments: dict[str, int]   # unit name -> the driver's segment in its start
    starts: int
    log: str


def dosbox_available(dosbox="dosbox"):
    return shutil.which(dosbox) is not None


def tail_for(arguments):
    """The command tail that gives `arguments` to a program, or None when DOS
    cannot carry them (a double quote, a line end, too long a tail)."""
    parts = []
    for argument in arguments:
        if any(c in argument for c in '"\r\n\0'):
            return None
        if argument == "" or any(c in argument for c in " \t"):
            argument = '"' + argument + '"'
        parts.append(argument)
    tail = "".join(" " + part for part in parts)
    return tail if len(tail.encode("latin-1")) <= MAX_TAIL else None


class Session:
    """A work directory mounted as D: with the tools, the programs and the
    batch file; units are added, then run() starts DOSBox as often as needed."""

    def __init__(self, work, tools, dosbox="dosbox"):
        self.work = pathlib.Path(work)
        self.drive_d = self.work / "d"
        self.home = self.work / "home"
        # R: results, Q: CAPTURE's requests, P: drivers, I: memory images.
        for folder in (*(self.drive_d / f for f in "RQPI"), self.home):
            folder.mkdir(parents=True, exist_ok=True)
        for tool in tools:
            shutil.copyfile(tool, self.drive_d / pathlib.Path(tool).name.upper())
        self.dosbox = dosbox
        self.units: list[Unit] = []

    def add_file(self, dos_name, data):
        """Puts a file on D: (a relative DOS name such as P\\V001.SEG)."""
        path = self.drive_d.joinpath(*dos_name.split("\\"))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def add_unit(self, unit):
        for step in unit.steps:
            tail = step.tail.encode("latin-1")
            if len(tail) > MAX_TAIL or b"\r" in tail or b"\n" in tail:
                raise ValueError(f"{unit.name}: tail DOS cannot carry: {step.tail!r}")
            words = [] if step.ticks is None else [f"/T:{step.ticks}"]
            words += [] if step.memory is None else [f"/M:{step.memory}"]
            words += [] if step.inject is None else [step.inject]
            out = step.output or f"D:\\R\\{step.key}.{'CON' if step.combined else 'OUT'}"
            words += [out,
                     f"D:\\R\\{step.key}.{'CON' if step.combined else 'ERR'}",
                     f"D:\\R\\{step.key}.COD", step.program]
            self.add_file(f"Q\\{step.key}.REQ",
                          " ".join(words).encode("latin-1") + b"\r\n" + tail + b"\r\n")
        self.units.append(unit)

    def _batch(self, units):
        lines = ["@echo off", "D:", "cd \\"]
        if any(unit.needs_driver for unit in units):
            lines.append("FAKEPKT I > D:\\R\\INSTALL.TXT")
        mounted = False
        for unit in units:
            lines.append("rem " + "".join(c if c.isalnum() else "_" for c in unit.name))
            for step in unit.steps:
                if step.drive_c is not None:
                    if mounted:
                        lines.append("mount -u c > NUL")
                    kind = "" if step.drive_c_type is None else f" -t {step.drive_c_type}"
                    lines.append(f"mount c {step.drive_c}{kind} > NUL")
                    lines.append("C:")
                    mounted = True
                lines.extend(step.setup)
                lines.append(f"D:\\CAPTURE.COM @D:\\Q\\{step.key}.REQ")
                lines.append("D:")
                lines.extend(step.cleanup)
        if any(unit.needs_driver for unit in units):
            lines.append("FAKEPKT U")
        lines.append("echo done > D:\\R\\DONE.TXT")
        return "\r\n".join(lines) + "\r\n"

    def _result(self, step):
        results = self.drive_d / "R"
        code_file = results / f"{step.key}.COD"
        if not code_file.exists():
            return None
        if step.combined:
            out = (results / f"{step.key}.CON").read_bytes()
            err = b""
        else:
            out_file, err_file = results / f"{step.key}.OUT", results / f"{step.key}.ERR"
            out = out_file.read_bytes() if out_file.exists() else b""
            err = err_file.read_bytes() if err_file.exists() else b""
        return StepResult(out, err, code_file.read_text("latin-1").strip())

    def _start(self, units):
        """One DOSBox start over `units`; returns (finished normally, log)."""
        (self.drive_d / "ALL.BAT").write_bytes(self._batch(units).encode("latin-1"))
        (self.drive_d / "R" / "DONE.TXT").unlink(missing_ok=True)
        config = self.work / "dosbox.conf"
        config.write_text(CONFIG)
        steps = sum(len(unit.steps) for unit in units)
        limit = START_LIMIT_BASE + START_LIMIT_PER_STEP * steps
        environment = dict(os.environ, HOME=str(self.home),
                           SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        command = ["timeout", "-k", "5", str(limit), self.dosbox, "-conf", str(config),
                   "-c", f"mount d {self.drive_d}", "-c", "D:",
                   "-c", "call ALL.BAT", "-c", "exit"]
        log_path = self.work / "dosbox.log"
        with open(log_path, "ab") as log:
            process = subprocess.Popen(command, env=environment, stdout=log,
                                       stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
            results = self.drive_d / "R"
            # Past the longest watchdog limit of the steps, with room to spare.
            longest = max((step.ticks or CAPTURE_TICKS for unit in units
                           for step in unit.steps), default=0)
            stall = longest / TICKS_PER_SECOND + STALL_SECONDS
            seen, last_change = -1, time.monotonic()
            while process.poll() is None:
                time.sleep(0.2)
                count = len(list(results.glob("*.COD")))
                if count != seen:
                    seen, last_change = count, time.monotonic()
                elif time.monotonic() - last_change > stall:
                    process.kill()
                    process.wait()
                    break
        return (self.drive_d / "R" / "DONE.TXT").exists(), log_path.read_text("latin-1")

    def run(self):
        results: dict[str, StepResult] = {}
        failed: dict[str, str] = {}
        segments: dict[str, int] = {}
        pending = list(self.units)
        starts = 0
        log = ""
        while pending:
            if starts == MAX_STARTS:
                for unit in pending:
                    failed[unit.name] = f"not run: DOSBox hung {MAX_STARTS} times before it"
                break
            starts += 1
            finished, log = self._start(pending)
            segment = self._driver_segment()
            rest = []
            for index, unit in enumerate(pending):
                got = [self._result(step) for step in unit.steps]
                if all(result is not None for result in got):
                    for step, result in zip(unit.steps, got):
                        results[step.key] = result
                    if unit.needs_driver and segment is not None:
                        segments[unit.name] = segment
                    continue
                # The first unit without its results is where DOSBox hung or
                # died; the units after it run again in a new start.
                failed[unit.name] = ("no result: DOSBox stopped in this unit"
                                     if not finished else "no result from CAPTURE")
                rest = pending[index + 1:]
                break
            pending = rest
        return SessionResult(results, failed, segments, starts, log)

    def _driver_segment(self):
        install = self.drive_d / "R" / "INSTALL.TXT"
        if not install.exists():
            return None
        words = install.read_text("latin-1").split()
        install.unlink()
        try:
            return int(words[-1], 16)
        except (IndexError, ValueError):
            return None


def make_work_directory(keep=None):
    """A fresh work directory: `keep` when given (emptied first), else a
    temporary one that the caller removes."""
    if keep is None:
        return pathlib.Path(tempfile.mkdtemp(prefix="dos-suite-"))
    keep = pathlib.Path(keep)
    if keep.exists():
        shutil.rmtree(keep)
    keep.mkdir(parents=True)
    return keep
