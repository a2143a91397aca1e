#!/usr/bin/env python3
"""Checks the DIAGNOSTICS of both manual pages against what the programs print.

    man_diagnostics.py --source TOP

Renders doc/rteview.1 and doc/tarvo.1 with mandoc, as man shows them, and
takes each message quoted in DIAGNOSTICS, its placeholders (the underlined
words) standing for what the program fills in: a number as "%#x" prints it
for n, any text for file and name, and for reason each reason quoted in
the list below that message (without a list, the system's text). The
messages the programs print are the lines of the end-to-end case tables
(tests/e2e, and the DOS-only tables of tests/dos) that are not lines of a
report, and those that tests/e2e/streams.py and tests/e2e/replacing.py hold
them to. Every printed message must be quoted as printed, and every quoted
message must be one
that some case prints: a quote no case prints is a missing case, except
those listed in UNPRINTABLE with the reason. Quotes within a description
(examples, the DOS form, the system's reasons) may be printed and need not
be, but one that is only the end of a printed line or reason is refused:
it has lost its first words.

Ends with "N passed, M failed"; status 77 (a skip) without mandoc.
"""

from __future__ import annotations

import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

SKIP_STATUS = 77
HERE = Path(__file__).resolve().parent
sys.dont_write_bytecode = True
sys.path[:0] = [str(HERE.parent / "e2e"), str(HERE.parent / "dos")]

import cases  # noqa: E402
import dos_cases  # noqa: E402
import replacing  # noqa: E402
import streams  # noqa: E402
import tarvo_cases  # noqa: E402

# What a placeholder of the manual stands for, as a pattern; "reason" is
# filled in from the quotes listed below its message.
PLACEHOLDERS = {"n": r"0|0x[0-9a-f]+", "file": r".+", "name": r".+",
                "option": r"\S+", "reason": r".+"}
# Quoted messages that no case can print, and why.
UNPRINTABLE = {
    "Needs a 386 or later processor":
        "no emulator here runs the programs on an 8086 or a 286",
}
# The lines of the programs' reports, which are no messages.
REPORT_LINES = {
    "rteview": [r"", r"RTE found at .*", r"Max route entries: -?\d+",
                r"RTE end at .*", r"Ether +Net +Node +Gate +Type Age",
                r"([0-9a-f]{2}:){5}[0-9a-f]{2}  .*", r"STATS found at .*",
                r"IPX stats\.",
                r"(queue full|route drops|(send|receive) cache misses): \d+",
                r"total route lookups: \d+, loops: \d+, \(\S+ loops/lookup\)"],
    "tarvo": [r"tarvo version \S+ - EXE to COM/BIN converter", r"",
              r"[ *] .*", r".*\(hex\) +\(dec\)"],
}


def rendered(page: Path) -> str:
    """The page as mandoc renders it for a terminal, each run of underlined
    characters (a placeholder) in angle brackets."""
    text = subprocess.run(["mandoc", "-Tascii", "-Owidth=250", str(page)],
                          capture_output=True, check=True, timeout=60,
                          text=True).stdout
    text = re.sub(r"(?:_\x08[^\n])+",
                  lambda m: "<" + m[0].replace("_\x08", "") + ">", text)
    return re.sub(r"[^\n]\x08", "", text)


def quoted_messages(text: str) -> list[tuple[str, list[str], list[str]]]:
    """The quotes that open a tag of DIAGNOSTICS, each with the quotes that
    open the tags of a list below it (its reasons) and the other quotes of
    its description (examples, or the form a message takes on DOS)."""
    messages: list[tuple[str, list[str], list[str]]] = []
    bodies: list[str] = []
    inside, top = False, None
    for line in text.splitlines():
        if line and not line[0].isspace():
            inside = line.strip() == "DIAGNOSTICS"
            continue
        if not inside or not line.strip():
            continue
        indent = len(line) - len(line.lstrip())
        tag = re.fullmatch(r' +"(.*)"', line)
        if top is None and tag:
            top = indent
        if tag and indent == top:
            messages.append((tag[1], [], []))
            bodies.append("")
        elif tag and messages:
            messages[-1][1].append(tag[1])
        elif messages and indent > (top or 0):
            bodies[-1] += " " + line.strip()
    # A quote in a description may run over a line end.
    for (_, _, others), body in zip(messages, bodies):
        others.extend(re.findall(r'"([^"]*)"', body))
    return messages


def pattern_of(message: str, problems: list[str]) -> str:
    """The pattern of what the program prints for `message`."""
    pattern = ""
    for literal, placeholder in re.findall(r"([^<]*)(?:<([^>]*)>)?", message):
        pattern += re.escape(literal)
        if placeholder:
            if placeholder not in PLACEHOLDERS:
                problems.append(f"{message!r}: no value known for the "
                                f"placeholder {placeholder!r}")
            pattern += f"(?:{PLACEHOLDERS.get(placeholder, '.+')})"
    return pattern


def message_patterns(messages: list[tuple[str, list[str], list[str]]]
                     ) -> tuple[dict[str, re.Pattern], list[re.Pattern],
                                list[str]]:
    """The messages of the page as the manual shows them, with the pattern
    of what the program prints for each, a listed reason filled in one by
    one; the patterns of the other quotes of the descriptions, which a
    program may print but need not; and the problems of the page itself.

    The system's reason after a colon is left out on DOS: a message that
    ends in one, or whose reasons are listed (a failure of the system may
    add its own after them), matches without it too."""
    problems: list[str] = []
    patterns = {}
    for quote, reasons, _ in messages:
        variants = [quote]
        if "<reason>" in quote and reasons:
            variants = [quote.replace("<reason>", reason) for reason in reasons]
        for variant in variants:
            if variant.endswith(": <reason>"):
                pattern = pattern_of(variant[:-len(": <reason>")], problems)
            else:
                pattern = pattern_of(variant, problems)
            if variant.endswith(": <reason>") or variant != quote:
                pattern += r"(?:: .+)?"
            patterns[variant] = re.compile(pattern)
    others = [re.compile(pattern_of(other, problems))
              for _, _, quotes in messages for other in quotes]
    return patterns, others, problems


def printed_messages(program: str) -> dict[str, str]:
    """The message lines that the case tables hold `program` to, each with
    the name of a case that prints it."""
    if program == "rteview":
        table = cases.load_table("rteview_cases") + [
            entry.case for entry in dos_cases.RTEVIEW_CASES]
        outputs = [(case.name, cases.expected_rteview_output(case, 0x1234), "")
                   for case in table]
    else:
        # What DOS prints, and what Linux prints where its rules differ.
        outputs = [(case.name, case.stdout, case.stderr)
                   for case in cases.load_table("tarvo_cases")
                   + [entry.case for entry in dos_cases.CASES]
                   if not case.host_only]
        outputs += [(case.name, linux.stdout, linux.stderr)
                    for case in cases.load_table("tarvo_cases")
                    for linux in [cases.on_linux(case)]]
    # The streams test holds both programs to one message more, and the
    # test of replacing outputs tarvo to another.
    outputs.append(("a report to a full device", "",
                    streams.full_device_message(program)))
    if program == "tarvo":
        outputs.append(("a rename refused: a file mounted on the output", "",
                        replacing.REFUSED_RENAME))
    report = [re.compile(line) for line in REPORT_LINES[program]]
    # The help text on standard output is no message either.
    help_lines = (set(tarvo_cases.LINUX_HELP.split("\n"))
                  if program == "tarvo" else set())
    messages: dict[str, str] = {}
    for name, stdout, stderr in outputs:
        lines = [line for line in stdout.split("\n") if line not in help_lines]
        for line in lines + stderr.split("\n"):
            if not any(pattern.fullmatch(line) for pattern in report):
                messages.setdefault(line, name)
    return messages


def check(page: Path, program: str) -> list[str]:
    quotes = quoted_messages(rendered(page))
    if not quotes:
        return [f"{page.name}: no message quoted in DIAGNOSTICS"]
    patterns, others, problems = message_patterns(quotes)
    printed = printed_messages(program)
    for line, case in sorted(printed.items()):
        if not any(p.fullmatch(line) for p in list(patterns.values()) + others):
            problems.append(f"printed but not quoted in DIAGNOSTICS: {line!r} "
                            f"(case {case!r})")
    for quote, pattern in patterns.items():
        if quote in UNPRINTABLE:
            continue
        if not any(pattern.fullmatch(line) for line in printed):
            problems.append(f"quoted in DIAGNOSTICS, but no case prints it: "
                            f"{quote!r}")
    # A quote in a description (an example, a reason of the system) need
    # not be printed by a case; but one that is the end of a printed line
    # or reason without being all of it has lost its first words, as mdoc
    # takes a word such as "No" for a macro.
    ends = {line.split(": ", k)[-1] for line in printed
            for k in range(1, line.count(": ") + 1)}
    for other in others:
        texts = list(printed) + list(ends)
        if any(other.fullmatch(text) for text in texts):
            continue
        cut = [text for text in texts
               if any(other.fullmatch(text[i:]) for i in range(1, len(text))
                      if text[i - 1] == " ")]
        if cut:
            problems.append(f"quoted in a description as {other.pattern!r}, "
                            f"where the program prints {cut[0]!r}")
    return problems


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", type=Path, required=True)
    options = parser.parse_args()
    if shutil.which("mandoc") is None:
        print("mandoc not found: DIAGNOSTICS are not checked "
              "(scripts/install-deps installs it)")
        return SKIP_STATUS
    failed = 0
    for program in ("rteview", "tarvo"):
        problems = check(options.source / "doc" / f"{program}.1", program)
        print(f"{'FAIL' if problems else 'ok  '} {program}(1): DIAGNOSTICS "
              "quote what the program prints")
        for problem in problems:
            print(f"    {problem}")
        failed += bool(problems)
    print(f"{2 - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
