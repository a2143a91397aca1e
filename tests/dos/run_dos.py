#!/usr/bin/env python3
"""Runs the end-to-end case tables against the DOS programs, inside DOSBox.

    run_dos.py --programs DIR --tools DIR --host-rteview PATH --host-tarvo PATH
               [-k TEXT] [--keep DIR] [--dosbox PATH]

DIR of --programs holds RTEVIEW.COM, TARVO.COM, the EXE files they were
converted from, and MEMDUMP.COM; DIR of --tools holds CAPTURE.COM, FAKEPKT.COM,
PROBE.COM and RUNBIN.COM. Every case of the shared tables that DOS can express runs in one
DOSBox start (a few more only after a hang); then, beside each case's own
checks:

- every line end of both programs must be CR LF;
- after each rteview case with an argument, MEMDUMP.COM writes the machine's
  memory to a file, and the host rteview on that image must print what
  RTEVIEW.COM printed (line ends aside) and end with the same status;
  MEMDUMP.COM's own failures (no name, a file it cannot create, a disk
  without room) must each print their line and leave no file;
- TARVO.COM converts each EXE the build made; its output must equal what the
  host tarvo makes of the same EXE;
- TARVO.COM fixes up the example loader.exe with /S, and RUNBIN.COM runs it
  at that segment, where it must print its two lines.

With --dist, the DOS programs of a release (scripts/dist) run from its
floppy image mounted as A: and from its DOS package unpacked into a folder
mounted as E:, and must do as the build's (plan_release).

Besides: tarvo cases that only DOS can run (dos_cases.py: a disk that fills
up, a read-only drive, names that only DOS resolves), reports that DOS does
not take whole (plan_full_output), and CAPTURE.COM's own checks on
PROBE.COM.

Ends with "N passed, M failed", status 1 on any failure, and status 77 (a
skip for CTest) when DOSBox is not installed.
"""

from __future__ import annotations

import argparse
import pathlib
import runpy
import shutil
import struct
import subprocess
import sys
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
EXAMPLES = HERE.parent.parent / "examples"
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "e2e"))

import cases  # noqa: E402
from cases import DIRECTORY, HardLink, Report, RteviewCase, TarvoCase  # noqa: E402
import dos_cases  # noqa: E402
from driver_file import load_file  # noqa: E402
from exe_builder import (RELOCATED_PROGRAM_OUTPUT, fixed_up,  # noqa: E402
                         relocated_program)
from dosbox_session import (CAPTURE_TICKS, Session, Step, Unit,  # noqa: E402
                            dosbox_available, make_work_directory, tail_for)

SKIP_STATUS = 77
TOOLS = ("CAPTURE.COM", "FAKEPKT.COM", "PROBE.COM", "RUNBIN.COM")
PROGRAMS = ("RTEVIEW.COM", "TARVO.COM", "MEMDUMP.COM")
# What MEMDUMP.COM writes: memory from 0 to 10FFFFh.
MEMORY_IMAGE_SIZE = 0x110000
# Where RUNBIN.COM loads the relocated program: well above the tools and the
# stand-in driver, inside the 640 KiB DOSBox gives.
LOAD_SEGMENT = 0x8000

# Vectors that the BIOS, DOS or the hardware call while a program runs, or
# that EXEC itself sets (22h-24h): the stand-in driver may not take them.
SYSTEM_VECTORS = (set(range(0x08, 0x30)) | {0x33, 0x67} |
                  set(range(0x70, 0x78)))


class Plan:
    """What runs in DOSBox, and how to check each result afterwards."""

    def __init__(self, session: Session, work: pathlib.Path,
                 tarvo_paragraphs: int | None = None):
        self.session = session
        self.work = work
        # The memory TARVO.COM needs to start, in paragraphs.
        self.tarvo_paragraphs = tarvo_paragraphs
        self.checks = []      # (table, name, unit name, function(results) -> problems)
        self.not_shared = []  # (table, name, reason)
        self.count = 0

    def key(self, prefix):
        self.count += 1
        return f"{prefix}{self.count:03d}"


def load_paragraphs(exe: pathlib.Path) -> int | None:
    """The memory a COM-model EXE's header asks for, in paragraphs: its load
    image, from the PSP on, and its minimum allocation (bss and stack)."""
    if not exe.exists():
        return None
    header = exe.read_bytes()[:28]
    last, pages, _, header_paragraphs, minimum = struct.unpack_from("<5H", header, 2)
    image = (pages - 1) * 512 + (last or 512) - header_paragraphs * 16
    return (image + 15) // 16 + minimum


# --- line ends -------------------------------------------------------------

def from_dos_text(label, data):
    """The text with CR LF turned into "\\n", and the problems of its line
    ends: every line feed must follow a carriage return, and no carriage
    return may stand alone."""
    text = data.replace(b"\r\n", b"\n")
    if b"\r" in text or text.replace(b"\n", b"\r\n") != data:
        return text, [f"{label}: line ends other than CR LF"]
    return text, []


def run_problems(result):
    """Problems of a run that did not end normally, or None."""
    if result.exit_status is None:
        return [f"the program did not end normally: {result.code}"]
    return None


def dos_streams(result):
    """A run's standard output and error as text, and the problems of their
    line ends."""
    stdout, problems = from_dos_text("stdout", result.out)
    stderr, more = from_dos_text("stderr", result.err)
    return stdout, stderr, problems + more


# --- the harness itself ----------------------------------------------------

PROBE_LINES = b"o1\r\ne1\r\no2\r\ne2\r\n"

# CAPTURE on PROBE.COM, whose behaviour is known: (what is shown, tail,
# combined, watchdog ticks, expected out, err and code). The steps of a group
# run in order in one unit; a run after a timeout shows the batch goes on.
HARNESS = [
    [("streams apart, tail as given, exit code", ' 7 "a  b"\tc', False, None,
      b'[ 7 "a  b"\tc]\r\no1\r\no2\r\n', b"e1\r\ne2\r\n", "7 0"),
     ("streams in one file in the order written", " 200", True, None,
      b"[ 200]\r\n" + PROBE_LINES, b"", "200 0"),
     ("no arguments, an empty tail", "", False, None,
      b"[]\r\no1\r\no2\r\n", b"e1\r\ne2\r\n", "0 0"),
     ("a missing program", " 1", False, None, None, None, "EXEC 2")],
    [("the watchdog ends a program that hangs", " loop", True, 9,
      b"[ loop]\r\n" + PROBE_LINES, b"", "TIMEOUT"),
     ("the next run after a timeout", " 3", True, None,
      b"[ 3]\r\n" + PROBE_LINES, b"", "3 0")],
]


def plan_harness(plan: Plan, only: str):
    for group in HARNESS:
        if only not in "harness" and not any(only in step[0] for step in group):
            continue
        steps, expectations = [], []
        unit_name = "CAPTURE: " + group[0][0]
        for name, tail, combined, ticks, out, err, code in group:
            key = plan.key("H")
            program = "D:\\NOPE.COM" if code.startswith("EXEC") else "D:\\PROBE.COM"
            steps.append(Step(key, program, tail, combined, ticks=ticks))
            expectations.append((key, name, out, err, code))
        plan.session.add_unit(Unit(unit_name, steps))
        for key, name, out, err, code in expectations:
            def check(outcome, key=key, out=out, err=err, code=code):
                result = outcome.steps[key]
                problems = [] if result.code == code else [
                    f"code {result.code!r}, expected {code!r}"]
                if out is not None:
                    problems += cases.compare_text("out", out, result.out)
                    problems += cases.compare_text("err", err, result.err)
                return problems
            plan.checks.append(("dos harness", name, unit_name, check))


# --- rteview ---------------------------------------------------------------

def rteview_run_problems(outcome, key, unit_name, case: RteviewCase):
    """The checks of unit `unit_name`, in which FAKEPKT loaded the driver
    (step `key`L) and RTEVIEW.COM then ran `case` (step `key`R)."""
    load = outcome.steps[key + "L"]
    if load.exit_status != 0:
        return [f"FAKEPKT could not load the driver: {load.code} "
                f"{load.out.decode('latin-1').strip()}"]
    segment = outcome.driver_segments.get(unit_name)
    if segment is None:
        return ["FAKEPKT did not report its segment"]
    run = outcome.steps[key + "R"]
    problems = run_problems(run)
    if problems:
        return problems
    stdout, stderr, problems = dos_streams(run)
    return problems + cases.check_rteview(case, segment, stdout, stderr,
                                          run.exit_status)


def plan_rteview_in_memory(plan: Plan, entry: dos_cases.MemoryCase):
    """A DOS-only rteview case, run in a block of `entry.memory` paragraphs."""
    case = entry.case
    key = plan.key("V")
    driver = case.driver
    plan.session.add_file(f"P\\{key}.SEG", load_file(driver.interrupt, driver.handler,
                                                     driver.segment_bytes))
    plan.session.add_unit(Unit(case.name, [
        Step(key + "L", "D:\\FAKEPKT.COM", f" L D:\\P\\{key}.SEG", True),
        Step(key + "R", "D:\\RTEVIEW.COM", tail_for(case.args), memory=entry.memory)],
        needs_driver=True))

    def check_run(outcome):
        return rteview_run_problems(outcome, key, case.name, case)

    plan.checks.append(("dos memory", case.name, case.name, check_run))


def plan_rteview(plan: Plan, case: RteviewCase, host_rteview):
    if case.host_only:
        plan.not_shared.append(("rteview", case.name, "host only in the table"))
        return
    tail = tail_for(case.args)
    if tail is None:
        plan.not_shared.append(("rteview", case.name,
                                "DOS cannot pass these arguments"))
        return
    driver = case.driver
    if driver is not None and driver.interrupt in SYSTEM_VECTORS:
        plan.not_shared.append(("rteview", case.name,
                                f"interrupt {driver.interrupt:#x} is the system's"))
        return
    key = plan.key("V")
    steps = []
    if driver is not None:
        plan.session.add_file(f"P\\{key}.SEG", load_file(driver.interrupt, driver.handler, driver.segment_bytes))
        steps.append(Step(key + "L", "D:\\FAKEPKT.COM", f" L D:\\P\\{key}.SEG", True))
    else:
        # Whatever the previous case hooked goes back to the system's vector.
        steps.append(Step(key + "L", "D:\\FAKEPKT.COM", " U", True))
    # CAPTURE's watchdog allows about a minute; a long listing gets more, so
    # that only a hang runs into it (2622 lines take about 1 s in DOSBox).
    expected_length = len(cases.expected_rteview_output(case, 0x1234))
    ticks = CAPTURE_TICKS + expected_length // 2000
    steps.append(Step(key + "R", "D:\\RTEVIEW.COM", tail,
                      ticks=None if ticks == CAPTURE_TICKS else ticks))
    dump = len(case.args) > 0
    if dump:
        steps.append(Step(key + "D", "D:\\MEMDUMP.COM", f" D:\\I\\{key}.IMG"))
    plan.session.add_unit(Unit(case.name, steps, needs_driver=True))

    def check_run(outcome):
        return rteview_run_problems(outcome, key, case.name, case)

    plan.checks.append(("dos rteview", case.name, case.name, check_run))
    if not dump:
        return

    def check_image(outcome):
        results = outcome.steps
        dumped = results[key + "D"]
        image = plan.session.drive_d / "I" / f"{key}.IMG"
        problems = dump_problems(dumped, f"D:\\I\\{key}.IMG", image)
        if problems:
            return problems
        run = results[key + "R"]
        if run.exit_status is None:
            return ["RTEVIEW.COM did not end normally"]
        completed = subprocess.run(
            [host_rteview, case.args[0].encode("latin-1"), str(image)],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=False)
        dos_stdout = run.out.replace(b"\r\n", b"\n")
        problems = cases.compare_text("host rteview on the image", dos_stdout,
                                      completed.stdout)
        problems += cases.compare_text("host rteview's stderr", b"", completed.stderr)
        if completed.returncode != run.exit_status:
            problems.append(f"host rteview ended with {completed.returncode}, "
                            f"RTEVIEW.COM with {run.exit_status}")
        if not problems:
            image.unlink()  # 1 MiB each: only a failure's image is worth keeping
        return problems

    plan.checks.append(("dos image", case.name, case.name, check_image))


# --- MEMDUMP.COM ---------------------------------------------------------------

def dump_problems(dumped, dos_name, image: pathlib.Path):
    """The problems of a MEMDUMP.COM run that should have written `image`
    (DOS name `dos_name`)."""
    if dumped.exit_status != 0:
        return [f"MEMDUMP failed: {dumped.code} "
                f"{(dumped.out + dumped.err).decode('latin-1').strip()}"]
    problems = cases.compare_text(
        "MEMDUMP's stdout", f"Memory 0-10FFFFh written to {dos_name}\r\n",
        dumped.out)
    problems += cases.compare_text("MEMDUMP's stderr", b"", dumped.err)
    size = image.stat().st_size if image.exists() else None
    if size != MEMORY_IMAGE_SIZE:
        problems.append(f"the image holds {size} bytes, not {MEMORY_IMAGE_SIZE}")
    return problems


# MEMDUMP.COM's failures: (what is shown, command tail, DOS text on stderr,
# where the file goes: D: as the tail names it, FLOPPY for a 360 KiB floppy
# in A:, which cannot hold it, or CAPTURE's /B:fn:n or /F:fn:n for a run
# into C:, a folder of its own, with a Ctrl-C or a critical error at that
# DOS call). No run may leave a file behind.
FLOPPY = "floppy"
MEMDUMP_FAILURES = [
    ("MEMDUMP without a file name", "", "usage: MEMDUMP file", None),
    ("MEMDUMP into a missing directory", " D:\\NODIR\\MEM.IMG",
     "MEMDUMP: can't create D:\\NODIR\\MEM.IMG", None),
    ("MEMDUMP onto a disk without room for the image", " A:\\MEM.IMG",
     "MEMDUMP: can't write A:\\MEM.IMG", FLOPPY),
    # Ctrl-C ends the run with status 1 and no message, and the new file
    # goes; a critical error is answered with Fail and reported as the
    # request's failure, also at the file's creation, before any write.
    ("MEMDUMP: Ctrl-C in the middle of the image", " C:\\MEM.IMG", "", "/B:40:5"),
    ("MEMDUMP: critical error at the file's creation", " C:\\MEM.IMG",
     "MEMDUMP: can't create C:\\MEM.IMG", "/F:5A:1"),
    ("MEMDUMP: critical error in the middle of the image", " C:\\MEM.IMG",
     "MEMDUMP: can't write C:\\MEM.IMG", "/F:40:3"),
]


def plan_memdump_failures(plan: Plan, only: str):
    for name, tail, message, medium in MEMDUMP_FAILURES:
        if only not in name:
            continue
        key = plan.key("X")
        setup, cleanup, drive_c, inject = (), (), None, None
        left = plan.session.drive_d / "R" / key
        if medium == FLOPPY:
            plan.session.add_file(f"P\\{key}.IMG", dos_cases.blank_floppy())
            left.mkdir(parents=True)
            setup = (f"imgmount a D:\\P\\{key}.IMG -t floppy > NUL",)
            cleanup = (f"copy A:\\*.* D:\\R\\{key}\\ > NUL", "imgmount -u a > NUL")
        elif medium is not None:
            inject = medium
            drive_c = left = plan.work / "c" / key
            left.mkdir(parents=True)
        plan.session.add_unit(Unit(name, [Step(key, "D:\\MEMDUMP.COM", tail, drive_c=drive_c,
                                               inject=inject, setup=setup, cleanup=cleanup)]))

        def check(outcome, key=key, message=message, left=left):
            run = outcome.steps[key]
            problems = run_problems(run)
            if problems:
                return problems
            problems = cases.compare_text("stdout", b"", run.out)
            problems += cases.compare_text("stderr", message + "\r\n" if message else b"",
                                           run.err)
            problems += cases.compare_status(1, run.exit_status)
            if left.exists() and any(left.iterdir()):
                problems.append(f"left on the disk: {sorted(p.name for p in left.iterdir())}")
            if (plan.session.drive_d / "NODIR").exists():
                problems.append("D:\\NODIR was made")
            return problems

        plan.checks.append(("dos memdump", name, name, check))


# --- tarvo -----------------------------------------------------------------

def prepare_directory(case: TarvoCase, directory: pathlib.Path):
    directory.mkdir(parents=True)
    for name, content in case.files.items():
        path = directory / name
        if content is DIRECTORY:
            path.mkdir()
        elif isinstance(content, bytes):
            path.write_bytes(content)
        else:
            raise ValueError(f"{name}: {content!r} cannot be made for DOS")


def separate_run_problems(case: TarvoCase, result, before, directory: pathlib.Path):
    """The checks of a tarvo run with its streams in two files: how it ended,
    the streams and their line ends, the status and the files left in
    `directory`."""
    problems = run_problems(result)
    if problems:
        return problems
    stdout, stderr, problems = dos_streams(result)
    return problems + cases.check_tarvo(case, stdout, stderr, result.exit_status,
                                        before, cases.regular_files(directory))


def console_problems(case: TarvoCase, result, before, directory: pathlib.Path):
    """The checks of a tarvo run with both streams in one file, as a console
    shows them: the text, its line ends and the files left in `directory`."""
    text, problems = from_dos_text("console", result.out)
    problems += cases.check_console(case, text)
    return problems + [f"console run: {problem}" for problem in cases.compare_files(
        case, before, cases.regular_files(directory))]


def plan_tarvo(plan: Plan, case: TarvoCase):
    if case.host_only:
        plan.not_shared.append(("tarvo", case.name, "host only in the table"))
        return
    tail = tail_for(case.args)
    if tail is None:
        plan.not_shared.append(("tarvo", case.name, "DOS cannot pass these arguments"))
        return
    if any(isinstance(c, HardLink) for c in case.files.values()):
        plan.not_shared.append(("tarvo", case.name, "DOS has no hard links"))
        return
    key = plan.key("T")
    separate = plan.work / "c" / (key + "S")
    prepare_directory(case, separate)
    before = cases.regular_files(separate)
    steps = [Step(key + "S", "D:\\TARVO.COM", tail, drive_c=separate)]
    console = cases.expected_console(case) is not None
    if console:
        merged = plan.work / "c" / (key + "C")
        prepare_directory(case, merged)
        steps.append(Step(key + "C", "D:\\TARVO.COM", tail, combined=True,
                          drive_c=merged))
    plan.session.add_unit(Unit(case.name, steps))

    def check(outcome):
        run = outcome.steps[key + "S"]
        problems = separate_run_problems(case, run, before, separate)
        if run_problems(run):
            return problems
        if console:
            problems += console_problems(case, outcome.steps[key + "C"], before, merged)
        return problems

    plan.checks.append(("dos tarvo", case.name, case.name, check))


def plan_medium(plan: Plan, entry: dos_cases.MediumCase):
    """A DOS-only tarvo case on a floppy that can fill up or a read-only
    CD-ROM drive; run as the shared cases are, console run included."""
    case = entry.case
    key = plan.key("M")
    tail = tail_for(case.args) if entry.tail is None else entry.tail
    steps, folders = [], {}
    runs = [(key + "S", False)]
    if cases.expected_console(case) is not None:
        runs.append((key + "C", True))
    for step_key, combined in runs:
        if entry.medium == dos_cases.FLOPPY:
            for name, content in case.files.items():
                plan.session.add_file(f"P\\{step_key}\\{name}", content)
            plan.session.add_file(f"P\\{step_key}.IMG", entry.floppy
                                  if entry.floppy is not None
                                  else dos_cases.blank_floppy())
            folder = plan.session.drive_d / "R" / step_key
            folder.mkdir()
            steps.append(Step(step_key, "D:\\TARVO.COM", tail, combined,
                              setup=(f"imgmount a D:\\P\\{step_key}.IMG -t floppy > NUL",
                                     f"copy D:\\P\\{step_key}\\*.* A:\\ > NUL", "A:"),
                              cleanup=(f"dir A: > D:\\R\\{step_key}.DIR",
                                       f"copy A:\\*.* D:\\R\\{step_key}\\ > NUL",
                                       "imgmount -u a > NUL")))
        else:
            folder = plan.work / "c" / step_key
            prepare_directory(case, folder)
            kind = "cdrom" if entry.medium == dos_cases.CDROM else None
            memory = entry.memory
            if memory == dos_cases.JUST_ENOUGH:
                memory = plan.tarvo_paragraphs + 32
            steps.append(Step(step_key, "D:\\TARVO.COM", tail, combined,
                              drive_c=folder, drive_c_type=kind, memory=memory,
                              inject=entry.inject))
        folders[step_key] = folder
    plan.session.add_unit(Unit(case.name, steps))
    before = {name: bytes(content) for name, content in case.files.items()}

    def check(outcome):
        run = outcome.steps[key + "S"]
        problems = separate_run_problems(case, run, before, folders[key + "S"])
        if run_problems(run):
            return problems
        if entry.free_after is not None:
            listing = (plan.session.drive_d / "R" / f"{key}S.DIR").read_text("latin-1")
            free = listing.split()[-3].replace(",", "") if "free" in listing else "?"
            if free != str(entry.free_after):
                problems.append(f"{free} bytes free on the disk after the run, "
                                f"expected {entry.free_after}")
        if len(runs) > 1:
            problems += console_problems(case, outcome.steps[key + "C"], before,
                                         folders[key + "C"])
        return problems

    plan.checks.append((f"dos {entry.medium}", case.name, case.name, check))


# --- a report that cannot be written -------------------------------------

def full_floppy_steps(plan: Plan, key: str):
    """Setup and cleanup of a run whose standard output is A:\\OUT.TXT on a
    floppy that a file fills to its last cluster; the cleanup brings the
    output back as the step's .OUT and unmounts the floppy."""
    plan.session.add_file(f"P\\{key}.IMG", dos_cases.blank_floppy())
    plan.session.add_file(f"P\\{key}\\FILL.BIN", dos_cases.filler(0))
    setup = (f"imgmount a D:\\P\\{key}.IMG -t floppy > NUL",
             f"copy D:\\P\\{key}\\FILL.BIN A:\\ > NUL")
    cleanup = (f"copy A:\\OUT.TXT D:\\R\\{key}.OUT > NUL", "imgmount -u a > NUL")
    return dict(output="A:\\OUT.TXT", setup=setup, cleanup=cleanup)


def plan_full_output(plan: Plan, only: str, host_tarvo):
    """rteview and tarvo /I with a report that DOS does not take whole end
    with status 1 and no message: rteview's long listing on a full disk (a
    short count), tarvo's report at a write that fails (a critical error
    answered with Fail, an error code). A conversion's banner on a full
    disk changes nothing. DOSBox lets each new file on a full disk take one
    cluster all the same, so only a report longer than that (not tarvo's)
    meets the full disk there."""
    title = "a report DOS does not take: "
    runnable = [case for case in cases.load_table("rteview_cases")
                if case.status == 0 and not case.host_only and case.driver is not None
                and tail_for(case.args) is not None]
    report_case = max(runnable, key=lambda case: len(cases.expected_rteview_output(case, 0)))
    assert len(cases.expected_rteview_output(report_case, 0)) > 4 * dos_cases.CLUSTER
    driver = report_case.driver
    name = title + "RTEVIEW.COM ends with status 1"
    if only in name:
        key = plan.key("F")
        plan.session.add_file(f"P\\{key}.SEG", load_file(driver.interrupt, driver.handler,
                                                        driver.segment_bytes))
        steps = [Step(key + "L", "D:\\FAKEPKT.COM", f" L D:\\P\\{key}.SEG", True),
                 Step(key + "R", "D:\\RTEVIEW.COM", tail_for(report_case.args),
                      ticks=CAPTURE_TICKS * 2, **full_floppy_steps(plan, key + "R"))]
        plan.session.add_unit(Unit(name, steps, needs_driver=True))

        def check_rteview(outcome, key=key, name=name):
            segment = outcome.driver_segments.get(name)
            if segment is None:
                return ["FAKEPKT did not load the driver"]
            whole = cases.expected_rteview_output(report_case, segment)
            whole = whole.replace("\n", "\r\n").encode("latin-1")
            return cut_report_problems(outcome.steps[key + "R"], whole, 1)

        plan.checks.append(("dos full output", name, name, check_rteview))

    exe = dos_cases.COM_EXE
    for args, status, inject, shown in (
            (("/I", "prog"), 1, "/F:40:1 /H:1",
             "TARVO.COM /I ends with status 1 at a failed write"),
            (("prog",), 0, None, "a conversion's banner changes nothing")):
        name = title + shown
        if only not in name:
            continue
        key = plan.key("F")
        folder = plan.work / "c" / key
        folder.mkdir(parents=True)
        (folder / "PROG.EXE").write_bytes(exe)
        full = {} if inject else full_floppy_steps(plan, key)
        plan.session.add_unit(Unit(name, [Step(key, "D:\\TARVO.COM", tail_for(args),
                                               drive_c=folder, inject=inject, **full)]))

        def check_tarvo(outcome, key=key, args=args, status=status, folder=folder):
            host = host_report(host_tarvo, args, exe, plan.work / "host" / key)
            problems = cut_report_problems(outcome.steps[key], host, status)
            expected = {"PROG.EXE": exe}
            if status == 0:
                expected["PROG.COM"] = exe[32 + 0x100:]
            return problems + cases.compare_directory(expected, cases.regular_files(folder))

        plan.checks.append(("dos full output", name, name, check_tarvo))


def host_report(host_tarvo, args, exe: bytes, directory: pathlib.Path) -> bytes:
    """What the host tarvo prints on standard output for `args` beside
    PROG.EXE, in DOS text."""
    directory.mkdir(parents=True)
    (directory / "prog.exe").write_bytes(exe)
    completed = subprocess.run([host_tarvo, *args], cwd=directory, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=300, check=False)
    return completed.stdout.replace(b"\n", b"\r\n")


def cut_report_problems(result, whole: bytes, status: int):
    """A run whose standard output went to a full disk: it ends with
    `status`, says nothing on standard error, and what reached the disk is
    the start of `whole` (all of it when the run succeeds, less otherwise)."""
    problems = run_problems(result)
    if problems:
        return problems
    problems = cases.compare_status(status, result.exit_status)
    problems += cases.compare_text("stderr", b"", result.err)
    if not whole.startswith(result.out):
        problems.append(f"standard output is no start of the report: {result.out[:80]!r}")
    elif status != 0 and result.out == whole:
        problems.append("the whole report reached the full disk")
    return problems


def host_conversion(host_tarvo, exe: bytes, directory: pathlib.Path, args=()):
    """What the host tarvo makes of the EXE file `exe`, given `args` after
    the file names: (the output's bytes, problems)."""
    directory.mkdir(parents=True)
    (directory / "program.exe").write_bytes(exe)
    completed = subprocess.run([host_tarvo, "program.exe", "program.new", *args],
                               cwd=directory, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=60, check=False)
    made = [p for p in directory.iterdir() if p.name.lower() == "program.new"]
    if completed.returncode != 0 or completed.stderr or not made:
        return None, [f"the host tarvo failed ({completed.returncode}): "
                      f"{completed.stderr.decode('latin-1').strip()}"]
    return made[0].read_bytes(), []


def add_conversion_unit(plan: Plan, name, prefix, tarvo, exe: pathlib.Path,
                        setup=(), cleanup=()):
    """A unit `name` in which `tarvo` (its DOS path) turns a copy of `exe`,
    named in upper case, into a .NEW file of the same stem, as
    conversion_problems expects: (the step's key, the directory mounted as
    C:)."""
    key = plan.key(prefix)
    directory = plan.work / "c" / key
    directory.mkdir(parents=True)
    shutil.copyfile(exe, directory / exe.name.upper())
    stem = exe.stem.upper()
    plan.session.add_unit(Unit(name, [
        Step(key, tarvo, f" {stem}.EXE {stem}.NEW", drive_c=directory,
             setup=setup, cleanup=cleanup)]))
    return key, directory


def conversion_problems(plan: Plan, outcome, key, exe: pathlib.Path,
                        directory: pathlib.Path, host_tarvo):
    """What is wrong with TARVO.COM's run `key` that turned EXE.EXE into
    EXE.NEW in `directory`, held against the host tarvo's output; with that
    output, or None when there is none to compare with."""
    stem = exe.stem.upper()
    run = outcome.steps[key]
    problems = run_problems(run) or []
    if problems:
        return problems, None
    if run.exit_status != 0:
        problems.append(f"exit status {run.exit_status}")
    problems += cases.compare_text("stderr", b"", run.err)
    made = directory / f"{stem}.NEW"
    if not made.exists():
        return problems + [f"{stem}.NEW was not made"], None
    expected, more = host_conversion(host_tarvo, exe.read_bytes(), plan.work / "h" / key)
    if expected is None:
        return problems + more, None
    problems += cases.compare_bytes(f"{stem}.NEW against the host tarvo's output",
                                    expected, made.read_bytes())
    return problems, expected


def plan_conversion(plan: Plan, exe: pathlib.Path, com: pathlib.Path, host_tarvo):
    """TARVO.COM converts an EXE of the build; the result must be what the
    host tarvo makes of it, which is also the build's COM file."""
    name = f"TARVO.COM converts {exe.name}"
    key, directory = add_conversion_unit(plan, name, "X", "D:\\TARVO.COM", exe)

    def check(outcome):
        problems, expected = conversion_problems(plan, outcome, key, exe, directory,
                                                 host_tarvo)
        if expected is not None:
            problems += cases.compare_bytes(f"the build's {com.name} against the host "
                                            "tarvo's output", expected, com.read_bytes())
        return problems

    plan.checks.append(("dos convert", name, name, check))


def plan_fixup_and_run(plan: Plan, name: str, exe_name: str, exe: bytes,
                       bin_name: str, typed: str = ""):
    """A unit of two steps in a fresh C: holding `exe` as `exe_name`:
    TARVO.COM fixes it up for LOAD_SEGMENT into `bin_name` (the input typed
    as `typed`, else as `exe_name`), then RUNBIN.COM loads that there and
    calls it. Returns the steps' key (T and R follow it) and the folder."""
    key = plan.key("L")
    directory = plan.work / "c" / key
    directory.mkdir(parents=True)
    (directory / exe_name).write_bytes(exe)
    segment = f"{LOAD_SEGMENT:04X}"
    plan.session.add_unit(Unit(name, [
        Step(key + "T", "D:\\TARVO.COM",
             f" {typed or exe_name} {bin_name} /S:{segment}", drive_c=directory),
        Step(key + "R", "D:\\RUNBIN.COM", f" {segment} C:\\{bin_name}",
             drive_c=directory)]))
    return key, directory


def program_output_problems(run, expected: bytes):
    """What is wrong with what a program that RUNBIN.COM called printed,
    and with RUNBIN.COM's exit status."""
    # A wrong segment prints whatever memory holds up to a "$".
    problems = cases.compare_text("the program's output", expected,
                                  run.out[:len(expected) + 80])
    if run.exit_status != 0:
        problems.append(f"RUNBIN.COM ended with {run.exit_status}")
    return problems


def plan_relocated_program(plan: Plan, host_tarvo):
    """TARVO.COM fixes up a program for a load segment, RUNBIN.COM loads it
    there and calls it, and the program prints through its fixed-up segment
    references. The host tarvo must make the same BIN."""
    name = "TARVO.COM fixes up a program that then runs at its segment"
    exe = relocated_program()
    key, directory = plan_fixup_and_run(plan, name, "PROG.EXE", exe, "PROG.BIN")

    def check(outcome):
        convert, run = outcome.steps[key + "T"], outcome.steps[key + "R"]
        problems = run_problems(convert) or []
        if problems:
            return problems
        if convert.exit_status != 0:
            problems.append(f"TARVO.COM ended with {convert.exit_status}")
        problems += cases.compare_text("TARVO.COM's stderr", b"", convert.err)
        made = directory / "PROG.BIN"
        if not made.exists():
            return problems + ["PROG.BIN was not made"]
        header = int.from_bytes(exe[8:10], "little") * 16
        expected = fixed_up(exe[header:], [(0x0002, 0), (0x000F, 0x03FF)],
                            LOAD_SEGMENT)
        problems += cases.compare_bytes("PROG.BIN", expected, made.read_bytes())
        host_made, more = host_conversion(host_tarvo, exe, plan.work / "h" / key,
                                          (f"/S:{LOAD_SEGMENT:04X}",))
        if host_made is None:
            problems += more
        else:
            problems += cases.compare_bytes("PROG.BIN against the host tarvo's",
                                            host_made, made.read_bytes())
        more = run_problems(run)
        if more:
            return problems + [f"RUNBIN: {p}" for p in more]
        return problems + program_output_problems(run, RELOCATED_PROGRAM_OUTPUT)

    plan.checks.append(("dos relocated", name, name, check))


def plan_example_loader(plan: Plan):
    """The shipped example of /S: TARVO.COM fixes up examples/tarvo/
    loader.exe for a load segment, RUNBIN.COM loads it there and calls it,
    and it prints its two lines through its fixed-up segment references."""
    name = "the example loader.exe, fixed up by TARVO.COM, runs at its segment"
    example = runpy.run_path(str(EXAMPLES / "tarvo" / "make_loader_exe.py"))
    key, _ = plan_fixup_and_run(plan, name, "LOADER.EXE",
                                (EXAMPLES / "tarvo" / "loader.exe").read_bytes(),
                                "LOADER.BIN", typed="LOADER")

    def check(outcome):
        convert, run = outcome.steps[key + "T"], outcome.steps[key + "R"]
        problems = run_problems(convert) or run_problems(run) or []
        if problems:
            return problems
        if convert.exit_status != 0:
            problems.append(f"TARVO.COM ended with {convert.exit_status}: "
                            f"{convert.err.decode('latin-1').strip()}")
        expected = (example["FIRST"] + example["SECOND"]).replace(b"$", b"")
        return problems + program_output_problems(run, expected)

    plan.checks.append(("dos relocated", name, name, check))


# --- the release's DOS programs ----------------------------------------------

def plan_release(plan: Plan, dist: pathlib.Path, programs: pathlib.Path,
                 host_tarvo, host_rteview, only: str):
    """The DOS programs as users get them: run from the floppy image mounted
    as A:, and from the DOS package unpacked on the host into a folder that
    DOSBox mounts as E:. Each RTEVIEW.COM must print the complete report of
    the shared table's driver, and each MEMDUMP.COM save memory that the
    host rteview reads alike; each TARVO.COM must convert the example EXE
    and the build's TARVO.EXE byte for byte as the host tarvo does."""
    images = sorted(dist.glob("*.img"))
    # The Windows programs' ZIP stands beside the DOS package.
    packages = sorted(p for p in dist.glob("*.zip")
                      if not p.name.endswith("-win64.zip"))
    if len(images) != 1 or len(packages) != 1:
        plan.checks.append(("dos release", "the release's artifacts", "",
                            lambda outcome: [f"{dist} holds {len(images)} .img "
                                             f"and {len(packages)} DOS .zip "
                                             "files"]))
        return
    plan.session.add_file("P\\FLOPPY.IMG", images[0].read_bytes())
    unpacked = plan.session.drive_d / "Z"
    with zipfile.ZipFile(packages[0]) as archive:
        archive.extractall(unpacked)
    report_case = next(case for case in cases.load_table("rteview_cases")
                       if case.name == "complete report")
    driver = report_case.driver
    exes = [pathlib.Path(__file__).resolve().parents[2] / "examples" / "tarvo"
            / "hello.exe", programs / "TARVO.EXE"]

    for label, drive, setup, cleanup in (
            ("the floppy image as A:", "A:\\",
             ("imgmount a D:\\P\\FLOPPY.IMG -t floppy > NUL",),
             ("imgmount -u a > NUL",)),
            ("the DOS package's BIN\\ on E:", "E:\\BIN\\",
             (f"mount e {unpacked} > NUL",), ("mount -u e > NUL",))):
        name = f"release: RTEVIEW.COM from {label}"
        if only in name:
            key = plan.key("W")
            plan.session.add_file(f"P\\{key}.SEG", load_file(
                driver.interrupt, driver.handler, driver.segment_bytes))
            plan.session.add_unit(Unit(name, [
                Step(key + "L", "D:\\FAKEPKT.COM", f" L D:\\P\\{key}.SEG", True,
                     setup=setup),
                Step(key + "R", f"{drive}RTEVIEW.COM", tail_for(report_case.args)),
                Step(key + "D", f"{drive}MEMDUMP.COM", f" D:\\I\\{key}.IMG",
                     cleanup=cleanup)], needs_driver=True))

            def check_report(outcome, key=key, name=name):
                problems = rteview_run_problems(outcome, key, name, report_case)
                # The release's MEMDUMP.COM saves what the host rteview reads.
                image = plan.session.drive_d / "I" / f"{key}.IMG"
                problems += dump_problems(outcome.steps[key + "D"],
                                          f"D:\\I\\{key}.IMG", image)
                if image.exists():
                    completed = subprocess.run(
                        [host_rteview, report_case.args[0], str(image)],
                        stdin=subprocess.DEVNULL, capture_output=True,
                        timeout=60, check=False)
                    problems += cases.compare_text(
                        "host rteview on MEMDUMP's image",
                        outcome.steps[key + "R"].out.replace(b"\r\n", b"\n"),
                        completed.stdout)
                return problems

            plan.checks.append(("dos release", name, name, check_report))

        for exe in exes:
            name = f"release: TARVO.COM from {label} converts {exe.name}"
            if only not in name or not exe.exists():
                continue
            key, directory = add_conversion_unit(plan, name, "Y", f"{drive}TARVO.COM",
                                                 exe, setup, cleanup)

            def check_conversion(outcome, key=key, exe=exe, directory=directory):
                return conversion_problems(plan, outcome, key, exe, directory,
                                           host_tarvo)[0]

            plan.checks.append(("dos release", name, name, check_conversion))


# --- the run ---------------------------------------------------------------

def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--programs", required=True, type=pathlib.Path)
    parser.add_argument("--tools", required=True, type=pathlib.Path)
    parser.add_argument("--host-rteview", required=True)
    parser.add_argument("--host-tarvo", required=True)
    parser.add_argument("-k", dest="only", default="",
                        help="run only the cases whose name holds this text")
    parser.add_argument("--keep", help="work here and keep the directory: its "
                        "d/ folder can be mounted in DOSBox to run ALL.BAT by hand")
    parser.add_argument("--dosbox", default="dosbox")
    parser.add_argument("--dist", type=pathlib.Path,
                        help="a release (scripts/dist): also run its DOS "
                        "programs from the floppy image and the DOS package")
    options = parser.parse_args()
    # The host tarvo runs in a directory of its own: a relative path, as the
    # README gives it, must not depend on where that is.
    options.host_tarvo = str(pathlib.Path(options.host_tarvo).resolve())

    if not dosbox_available(options.dosbox):
        print(f"{options.dosbox} not found: the DOS suite is skipped "
              "(scripts/install-deps installs it)")
        return SKIP_STATUS

    work = make_work_directory(options.keep)
    try:
        session = Session(work, [options.tools / tool for tool in TOOLS] +
                          [options.programs / program for program in PROGRAMS],
                          options.dosbox)
        plan = Plan(session, work, load_paragraphs(options.programs / "TARVO.EXE"))
        report = Report()
        plan_harness(plan, options.only)
        for table, planner in (("rteview", plan_rteview), ("tarvo", plan_tarvo)):
            for case in cases.load_table(f"{table}_cases"):
                if options.only not in case.name:
                    continue
                if table == "rteview":
                    planner(plan, case, options.host_rteview)
                else:
                    planner(plan, case)
        for entry in dos_cases.CASES:
            if options.only in entry.case.name:
                plan_medium(plan, entry)
        for entry in dos_cases.RTEVIEW_CASES:
            if options.only in entry.case.name:
                plan_rteview_in_memory(plan, entry)
        plan_memdump_failures(plan, options.only)
        plan_full_output(plan, options.only, options.host_tarvo)
        if options.only in "TARVO.COM fixes up a program that then runs at its segment":
            plan_relocated_program(plan, options.host_tarvo)
        if options.only in "the example loader.exe, fixed up by TARVO.COM, runs at its segment":
            plan_example_loader(plan)
        for exe in sorted(options.programs.glob("*.EXE")):
            com = exe.with_suffix(".COM")
            if com.exists() and options.only in f"TARVO.COM converts {exe.name}":
                plan_conversion(plan, exe, com, options.host_tarvo)

        if options.dist is not None:
            plan_release(plan, options.dist, options.programs,
                         options.host_tarvo, options.host_rteview, options.only)
        outcome = session.run()
        for table, name, unit, check in plan.checks:
            if unit in outcome.failed_units:
                report.add(table, name, [outcome.failed_units[unit]])
                continue
            try:
                problems = check(outcome)
            except (OSError, subprocess.TimeoutExpired, KeyError) as error:
                problems = [f"could not check: {error!r}"]
            report.add(table, name, problems)
        for table, name, reason in plan.not_shared:
            print(f"skip {table}: {name} ({reason})")
        if outcome.starts > 1:
            print(f"DOSBox was started {outcome.starts} times")
        if outcome.failed_units and outcome.log.strip():
            print("DOSBox said (last lines):")
            for line in outcome.log.strip().splitlines()[-15:]:
                print(f"    {line}")
        status = report.finish()
    finally:
        if options.keep is None:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
