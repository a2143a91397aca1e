"""End-to-end cases of tarvo, shared by the host and the DOS backends.

Each case runs in a fresh directory holding its files.  The checks in
cases.py hold every case to this too: a file not named in files_after must
keep its bytes (the input first of all), and no other file may appear.
"""

import re
import runpy
from pathlib import Path

from cases import ABSENT, CONSOLE_ERR_FIRST, DIRECTORY, HardLink, TarvoCase
from exe_builder import (exe, fixed_up, overlay_stub, pattern, pe_stub, relocatable,
                         small_model_program)

BANNER = "tarvo version 1.04 - EXE to COM/BIN converter\n"
USAGE = "usage: tarvo [/I] infile [outfile]\n"
LINUX_USAGE = "usage: tarvo [-I] [-S hhhh] infile [outfile]\n"
TRY_HELP = "Try 'tarvo --help'.\n"
NO_SUCH_FILE = ": No such file or directory"
WARNING = "tarvo warning: COM file, initial IP not 100H\n"


def failure(message: str) -> str:
    return f"tarvo: {message}, can't convert\n"


def not_found(name: str) -> str:
    """The Linux message for a missing input."""
    return f"tarvo: can't find input file {name}{NO_SUCH_FILE}\n"


def windows_not_found(name: str, reason: str = "File not found") -> str:
    """The Windows message for a missing input, with the reason's text as
    Wine 8.0 words it (Windows itself words it otherwise)."""
    return f"tarvo: can't find input file {name}: {reason}\n"


def _linux_help() -> str:
    """tarvo's --help text on Linux, from the program's own source."""
    source = (Path(__file__).resolve().parents[2] / "converter"
              / "main.cc").read_text()
    block = source[source.index("ProgramHelp HELP{"):]
    block = block[:block.index("};")]
    # The fields in order: the name, the Linux text, the Windows text.
    fields = [[]]
    for token in re.findall(r'"((?:[^"\\]|\\.)*)"|(,)', block):
        if token[1]:
            fields.append([])
        else:
            fields[-1].append(token[0])
    return "".join(fields[1]).encode().decode("unicode_escape")


LINUX_HELP = _linux_help()


def _example():
    """The example program of examples/tarvo, as its generator builds it."""
    path = (Path(__file__).resolve().parents[2] / "examples" / "tarvo"
            / "make_hello_exe.py")
    return runpy.run_path(str(path))["exe"]()


HELLO = _example()
COM_EXE = exe(pattern(0x500))                 # image 500h, IP 100h
BIN_EXE = exe(pattern(0x300, 7), initial_ip=0)
BIG = exe(pattern(65536, 3))
TOO_BIG = exe(pattern(65537, 3))
TRAILING = COM_EXE + pattern(3000, 9)         # data behind the load module
SHORT = exe(pattern(40000))[:32 + 30000]      # ends before its image does
OLD = b"an older output"

HELLO_REPORT = BANNER + """
hello.exe                     (hex)      (dec)
  EXE file size                 154        340
  EXE header size (para)          2          2
  Program image size (bytes)    134        308
  Minimum load size (bytes)   10134      65844
  Min allocation (para)        1000       4096
  Max allocation (para)        FFFF      65535
  Initial CS:IP           0000:0100
  Initial SS:SP           0000:0000          0 (stack size)
  Relocation count                0          0
  Relo table start             001C         28
  EXE file checksum            0000          0
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
"""

PE_STUB_REPORT = BANNER + """
pestub.exe                    (hex)      (dec)
  EXE file size                 490       1168
  EXE header size (para)          4          4
  Program image size (bytes)    450       1104
  Minimum load size (bytes)     450       1104
  Min allocation (para)           0          0
  Max allocation (para)        FFFF      65535
* Initial CS:IP           0000:0000
* Initial SS:SP           0000:00B8        184 (stack size)
  Relocation count                0          0
  Relo table start             0040         64
  EXE file checksum            0000          0
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
"""

OVERLAY_STUB_REPORT = BANNER + """
ovl1a.exe                     (hex)      (dec)
  EXE file size                 250        592
  EXE header size (para)          4          4
  Program image size (bytes)    210        528
  Minimum load size (bytes)     300        768
  Min allocation (para)           F         15
  Max allocation (para)        FFFF      65535
* Initial CS:IP           0000:0000
* Initial SS:SP           0000:00B8        184 (stack size)
  Relocation count                0          0
  Relo table start             0040         64
  EXE file checksum            0000          0
  Overlay number                 1A         26
* = this item prevents conversion to BIN/COM
"""

# Relocation items fixed up for a load segment (/S). FF FF 00 at 16383 to
# 16385: two overlapping words across the first chunk's end, whose result
# depends on the order of their items.
AT_CHUNK_END = bytearray(pattern(20000, 4))
AT_CHUNK_END[16383:16386] = b"\xFF\xFF\x00"
AT_CHUNK_END = bytes(AT_CHUNK_END)
IMAGE_64K = pattern(65536, 6)
# 65535 items all over a 64K image, some words hit many times.
MANY_ITEMS = [((i * 7919) % 65535, 0) for i in range(65535)]


def relocation_case(name, image, items, segment_text, segment, **more):
    """A conversion of `image` with `items` and /S<segment_text> into
    PROG.BIN, which must hold the fixed-up image."""
    return TarvoCase(name, ("prog", "prog.bin", "/S" + segment_text),
                     files={"PROG.EXE": relocatable(image, items)},
                     stdout=BANNER,
                     files_after={"PROG.BIN": fixed_up(image, items, segment)},
                     **more)


RELOCATED = relocatable(pattern(0x300, 8), [(0x10, 0), (0x2F0, 0)])

SMALL_MODEL_REPORT = BANNER + """
prog.exe                      (hex)      (dec)
  EXE file size                 133        307
  EXE header size (para)          2          2
  Program image size (bytes)    113        275
  Minimum load size (bytes)     213        531
  Min allocation (para)          10         16
  Max allocation (para)        FFFF      65535
* Initial CS:IP           0000:0000
* Initial SS:SP           0002:0100        256 (stack size)
* Relocation count                1          1
  Relo table start             001C         28
  EXE file checksum            0000          0
  Overlay number                  0          0
* = this item prevents conversion to BIN/COM
"""

CASES = [
    # Conversions.
    TarvoCase("example shown with /I", ("/I", "hello"),
              files={"HELLO.EXE": HELLO}, stdout=HELLO_REPORT),
    TarvoCase("example converted", ("hello",), files={"HELLO.EXE": HELLO},
              stdout=BANNER, files_after={"HELLO.COM": HELLO[32 + 0x100:]}),
    TarvoCase("COM image from its entry point", ("prog",),
              files={"PROG.EXE": COM_EXE}, stdout=BANNER,
              files_after={"PROG.COM": COM_EXE[32 + 0x100:]}),
    TarvoCase("BIN image whole, no warning", ("prog", "prog.bin"),
              files={"PROG.EXE": BIN_EXE}, stdout=BANNER,
              files_after={"PROG.BIN": BIN_EXE[32:]}),
    TarvoCase("COM output of an image entered at 0 warns first",
              ("PROG.EXE",), files={"PROG.EXE": BIN_EXE}, stdout=BANNER,
              stderr=WARNING, console=CONSOLE_ERR_FIRST,
              files_after={"PROG.COM": BIN_EXE[32:]}),
    TarvoCase("64K image from IP 0", ("big", "big.bin"),
              files={"BIG.EXE": exe(pattern(65536, 3), initial_ip=0)},
              stdout=BANNER,
              files_after={"BIG.BIN": pattern(65536, 3)}),
    TarvoCase("64K image from IP 100h", ("big",), files={"BIG.EXE": BIG},
              stdout=BANNER, files_after={"BIG.COM": BIG[32 + 0x100:]}),
    TarvoCase("trailing data is not copied", ("prog",),
              files={"PROG.EXE": TRAILING}, stdout=BANNER,
              files_after={"PROG.COM": COM_EXE[32 + 0x100:]}),
    TarvoCase("an existing output is replaced", ("prog",),
              files={"PROG.EXE": COM_EXE, "PROG.COM": OLD}, stdout=BANNER,
              files_after={"PROG.COM": COM_EXE[32 + 0x100:]},
              # The output is called as given: PROG.COM is another file.
              linux=dict(files_after={"prog.com": COM_EXE[32 + 0x100:],
                                      "PROG.COM": OLD})),

    # Names as DOS takes them: any case, lower case in messages.
    TarvoCase("mixed-case names find upper-case files", ("Prog.Exe", "Out"),
              files={"PROG.EXE": COM_EXE, "OUT.COM": OLD}, stdout=BANNER,
              files_after={"OUT.COM": COM_EXE[32 + 0x100:]},
              linux=dict(files_after={"Out.com": COM_EXE[32 + 0x100:],
                                      "OUT.COM": OLD})),
    TarvoCase("messages show the name lower-cased", ("MISSING.EXE",),
              stdout=BANNER, status=1,
              stderr="tarvo: can't find input file missing.exe\n",
              linux=dict(stderr=not_found("MISSING.EXE")),
              windows=dict(stderr=windows_not_found("MISSING.EXE"))),
    TarvoCase("a longer name sharing the output's prefix is another file",
              ("hello",), host_only=True,
              files={"HELLO.EXE": HELLO, "Hello.Com.Bak": OLD}, stdout=BANNER,
              files_after={"HELLO.COM": HELLO[32 + 0x100:]}),
    TarvoCase("mixed-case host names found", ("prog",),
              files={"Prog.Exe": COM_EXE, "pRoG.cOm": OLD}, stdout=BANNER,
              files_after={"pRoG.cOm": COM_EXE[32 + 0x100:]},
              linux=dict(files_after={"prog.com": COM_EXE[32 + 0x100:],
                                      "pRoG.cOm": OLD})),

    # Command line.
    TarvoCase("no arguments look for .exe", (), stdout=BANNER, status=1,
              stderr="tarvo: can't find input file .exe\n",
              linux=dict(stderr=LINUX_USAGE + TRY_HELP),
              windows=dict(stderr=USAGE)),
    TarvoCase("unknown option, usage line before the banner", ("/x", "prog"),
              files={"PROG.EXE": COM_EXE}, stdout=BANNER, stderr=USAGE,
              status=1, console=CONSOLE_ERR_FIRST,
              # A path below the root, as the input.
              linux=dict(stderr=not_found("/x.exe"))),
    TarvoCase("a third name", ("a", "b", "c"), files={"A.EXE": COM_EXE},
              stdout=BANNER, stderr=USAGE, status=1,
              linux=dict(stderr=LINUX_USAGE)),
    # The longest argument a DOS command tail carries (125 characters after
    # its blank) still fits its storage with ".exe"; one more does not.
    TarvoCase("longest name DOS passes", ("N" * 125,),
              files={"PROG.EXE": COM_EXE}, stdout=BANNER, status=1,
              stderr=f"tarvo: can't find input file {'n' * 125}.exe\n",
              linux=dict(stderr=not_found("N" * 125 + ".exe")),
              windows=dict(stderr=windows_not_found("N" * 125 + ".exe"))),
    # Linux takes names up to PATH_MAX (linux_paths.py).
    TarvoCase("name too long once derived", ("N" * 126,), host_only=True,
              files={"PROG.EXE": COM_EXE}, stdout=BANNER, status=1,
              stderr=f"tarvo: file name too long: {'n' * 126}.exe\n",
              linux=dict(stderr=not_found("N" * 126 + ".exe")),
              windows=dict(stderr=windows_not_found("N" * 126 + ".exe"))),
    TarvoCase("a slash before a letter other than I or S", ("dir/prog",),
              files={"DIR.EXE": COM_EXE}, stdout=BANNER, stderr=USAGE,
              status=1,
              # A path: prog.exe in the folder dir.
              linux=dict(stderr=not_found("dir/prog.exe"))),
    TarvoCase("a backslash separates folders", ("NONE\\PROG",),
              stdout=BANNER, status=1,
              stderr="tarvo: can't find input file none\\prog.exe\n",
              # An ordinary character of the name, kept as typed.
              linux=dict(stderr=not_found("NONE\\PROG.exe")),
              # A folder, as on DOS; the name kept as typed.
              windows=dict(stderr=windows_not_found("NONE\\PROG.exe",
                                                    "Path not found"))),
    TarvoCase("options after the name", ("prog/info",),
              files={"PROG.EXE": HELLO},
              stdout=HELLO_REPORT.replace("hello.exe ", "prog.exe  "),
              # A path: the file info in the folder prog.
              linux=dict(stdout=BANNER, status=1,
                         stderr=not_found("prog/info.exe"))),

    # Refusals before anything is created.
    TarvoCase("output given as the input", ("prog.bin",),
              files={"PROG.BIN": COM_EXE}, stdout=BANNER, status=1,
              stderr="tarvo: output file prog.bin is the input file\n",
              console=CONSOLE_ERR_FIRST,
              # The input found in another case; the output is prog.bin.
              linux=dict(status=0, stderr="",
                         files_after={"prog.bin": COM_EXE[32 + 0x100:],
                                      "PROG.BIN": COM_EXE})),
    TarvoCase("output the input in another case", ("prog.bin", "PROG.BIN"),
              files={"PROG.BIN": COM_EXE}, stdout=BANNER, status=1,
              stderr="tarvo: output file prog.bin is the input file\n",
              linux=dict(
                  stderr="tarvo: output file PROG.BIN is the input file\n"),
              windows=dict(
                  stderr="tarvo: output file PROG.BIN is the input file\n")),
    TarvoCase("output a hard link to the input", ("prog", "LINK.BIN"),
              host_only=True,
              files={"PROG.EXE": COM_EXE, "LINK.BIN": HardLink("PROG.EXE")},
              stdout=BANNER, status=1,
              stderr="tarvo: output file link.bin is the input file\n",
              linux=dict(
                  stderr="tarvo: output file LINK.BIN is the input file\n"),
              windows=dict(
                  stderr="tarvo: output file LINK.BIN is the input file\n")),
    TarvoCase("output cannot be created", ("prog", "out"),
              files={"PROG.EXE": COM_EXE, "OUT.COM": DIRECTORY},
              stdout=BANNER, status=1,
              stderr="tarvo: can't open output file out.com\n",
              # The folder is OUT.COM; the output out.com is another name.
              linux=dict(status=0, stderr="",
                         files_after={"out.com": COM_EXE[32 + 0x100:]})),

    # Headers that cannot be converted: an older output keeps its bytes (the
    # checks hold every file not named in files_after to that), and no file
    # of the run is left; info mode shows them and touches nothing.
    TarvoCase("27 bytes", ("prog",), files={"PROG.EXE": COM_EXE[:27],
                                            "PROG.COM": OLD},
              stdout=BANNER, status=1,
              stderr=failure("error reading EXE header")),
    TarvoCase("an empty input and a text file as output", ("empty", "notes.txt"),
              files={"EMPTY.EXE": b"", "NOTES.TXT": b"important\n"},
              stdout=BANNER, status=1,
              stderr=failure("error reading EXE header")),
    TarvoCase("27 bytes in info mode", ("/i", "prog"),
              files={"PROG.EXE": COM_EXE[:27], "PROG.COM": OLD},
              stdout=BANNER, status=1,
              stderr=failure("error reading EXE header")),
    TarvoCase("ZM signature in info mode", ("/i", "prog"),
              files={"PROG.EXE": b"ZM" + COM_EXE[2:], "PROG.COM": OLD},
              stdout=BANNER, status=1,
              stderr=failure("invalid EXE file signature"),
              console=CONSOLE_ERR_FIRST),
    TarvoCase("image above 64K", ("big",),
              files={"BIG.EXE": TOO_BIG, "BIG.COM": OLD}, stdout=BANNER,
              status=1, stderr=failure("program exceeds 64K")),
    TarvoCase("input shorter than its header says", ("prog",),
              files={"PROG.EXE": SHORT}, stdout=BANNER, status=1,
              stderr=failure("error reading EXE header"),
              files_after={"PROG.COM": ABSENT}),
    TarvoCase("input cut short with an older output", ("prog",),
              files={"PROG.EXE": SHORT, "PROG.COM": OLD}, stdout=BANNER,
              status=1, stderr=failure("error reading EXE header")),
    TarvoCase("entry point outside the first segment", ("prog",),
              files={"PROG.EXE": exe(pattern(0x500), initial_cs=1),
                     "PROG.COM": OLD},
              stdout=BANNER, status=1, stderr=failure("EXE has nonzero CS")),
    TarvoCase("entry point at neither 0 nor 100h", ("prog", "prog.bin"),
              files={"PROG.EXE": exe(pattern(0x500), initial_ip=0x80)},
              stdout=BANNER, status=1, stderr=failure("IP not 0 or 100H"),
              files_after={"PROG.BIN": ABSENT}),
    # 20h bytes of image entered at 100h, and more than 64 KiB behind them:
    # nothing is copied, however much follows.
    TarvoCase("an image ending before its entry point", ("prog",),
              files={"PROG.EXE": exe(pattern(0x20)) + pattern(70000, 5),
                     "PROG.COM": OLD},
              stdout=BANNER, status=1,
              stderr=failure("error reading EXE header")),
    TarvoCase("small-model program", ("small",),
              files={"SMALL.EXE": small_model_program(), "SMALL.COM": OLD},
              stdout=BANNER, status=1,
              stderr=failure("EXE has relocatable items")),
    TarvoCase("MZ stub of a PE executable refused", ("pestub", "pestub.bin"),
              files={"PESTUB.EXE": pe_stub()}, stdout=BANNER, status=1,
              stderr=failure("EXE has stack segment"),
              files_after={"PESTUB.BIN": ABSENT}),
    TarvoCase("MZ stub of a PE executable shown", ("/I", "PESTUB.EXE"),
              files={"PESTUB.EXE": pe_stub()}, stdout=PE_STUB_REPORT,
              linux=dict(stdout=PE_STUB_REPORT.replace("\npestub.exe",
                                                       "\nPESTUB.EXE")),
              windows=dict(stdout=PE_STUB_REPORT.replace("\npestub.exe",
                                                         "\nPESTUB.EXE"))),
    TarvoCase("stub with overlay number 1Ah shown", ("ovl1a/i",),
              files={"OVL1A.EXE": overlay_stub()}, stdout=OVERLAY_STUB_REPORT,
              linux=dict(stdout=BANNER, status=1,
                         stderr=not_found("ovl1a/i.exe"))),

    # On DOS a "--" word is a name; on Linux --help answers anywhere, and
    # any other "--" word is an option or a usage error.
    TarvoCase("--help beside a name is a file name", ("--help", "prog"),
              files={"PROG.EXE": COM_EXE}, stdout=BANNER, status=1,
              stderr="tarvo: can't find input file --help.exe\n",
              linux=dict(stdout=LINUX_HELP, status=0, stderr=""),
              windows=dict(stderr=windows_not_found("--help.exe"))),
    TarvoCase("--version beside /I is a file name", ("/I", "--VERSION"),
              stdout=BANNER, status=1,
              stderr="tarvo: can't find input file --version.exe\n",
              linux=dict(stderr=LINUX_USAGE),
              windows=dict(stderr=windows_not_found("--VERSION.exe"))),

    # Relocation items for a load segment.
    relocation_case("fix-up of the image's first word", pattern(100),
                    [(0, 0)], ":1234", 0x1234),
    relocation_case("fix-up of the image's last word, by paragraph",
                    IMAGE_64K, [(0xE, 0xFFF)], ":ffff", 0xFFFF),
    relocation_case("fix-up of a word across a chunk's end", AT_CHUNK_END,
                    [(16383, 0)], ":0101", 0x0101),
    relocation_case("overlapping words across a chunk's end, the later first",
                    AT_CHUNK_END, [(16384, 0), (16383, 0)], ":0101", 0x0101),
    relocation_case("overlapping words across a chunk's end, the earlier first",
                    AT_CHUNK_END, [(16383, 0), (16384, 0)], ":0101", 0x0101),
    relocation_case("two items on one word", pattern(300),
                    [(0x10, 0x10), (0x110, 0)], "8001", 0x8001),
    relocation_case("65535 items", IMAGE_64K, MANY_ITEMS, ":F0F1", 0xF0F1),
    TarvoCase("the overlap example in bytes", ("prog/s:0101", "prog.bin"),
              files={"PROG.EXE": relocatable(AT_CHUNK_END,
                                             [(16384, 0), (16383, 0)])},
              stdout=BANNER,
              files_after={"PROG.BIN": AT_CHUNK_END[:16383] + b"\x00\x02\x02"
                           + AT_CHUNK_END[16386:]},
              linux=dict(status=1, stderr=not_found("prog/s:0101.exe"),
                         files_after={})),
    TarvoCase("small-model program shown", ("/i", "prog"),
              files={"PROG.EXE": small_model_program()},
              stdout=SMALL_MODEL_REPORT),
    TarvoCase("a segment with info mode", ("prog", "/S:F000/I"),
              files={"PROG.EXE": small_model_program()},
              stdout=SMALL_MODEL_REPORT,
              # A second slash makes a path, here the output.
              linux=dict(stdout=BANNER, status=1,
                         stderr="tarvo: can't open output file /S:F000/I.com"
                         + NO_SUCH_FILE + "\n")),
    TarvoCase("a segment without items is a plain copy", ("prog", "/s:f000"),
              files={"PROG.EXE": COM_EXE}, stdout=BANNER,
              files_after={"PROG.COM": COM_EXE[32 + 0x100:]}),
    TarvoCase("a COM image's items cannot be fixed up", ("prog", "/S:1000"),
              files={"PROG.EXE": relocatable(pattern(0x300), [(4, 0)],
                                             initial_ip=0x100),
                     "PROG.COM": OLD}, stdout=BANNER, status=1,
              stderr=failure("EXE has relocatable items")),
    TarvoCase("a word one byte outside the image", ("prog", "prog.bin", "/S:1"),
              files={"PROG.EXE": relocatable(pattern(100), [(0, 0), (99, 0)])},
              stdout=BANNER, status=1,
              stderr=failure("relocation item outside image"),
              console=CONSOLE_ERR_FIRST),
    TarvoCase("a table the file does not hold", ("prog", "prog.bin", "/S:1"),
              files={"PROG.EXE": relocatable(pattern(100), [(99, 0)],
                                             relocation_count=40)},
              stdout=BANNER, status=1,
              stderr=failure("error reading EXE header")),
    TarvoCase("a COM output entered at 0 warns before the table is read",
              ("prog", "/S:1"),
              files={"PROG.EXE": relocatable(pattern(100), [(99, 0)])},
              stdout=BANNER, status=1,
              stderr=WARNING + failure("relocation item outside image")),
    TarvoCase("a bad segment, even before a good one",
              ("prog", "/S:12345", "/S:1"),
              files={"PROG.EXE": RELOCATED}, stdout=BANNER, stderr=USAGE,
              status=1,
              linux=dict(stderr=LINUX_USAGE + "tarvo: /S takes 1 to 4 "
                         "hexadecimal digits\n")),
    TarvoCase("a segment with no digits", ("prog/S:",),
              files={"PROG.EXE": RELOCATED}, stdout=BANNER, stderr=USAGE,
              status=1, console=CONSOLE_ERR_FIRST,
              linux=dict(stderr=not_found("prog/S:.exe"))),
    TarvoCase("a segment with a character not a digit", ("prog", "/S:F00G"),
              files={"PROG.EXE": RELOCATED}, stdout=BANNER, stderr=USAGE,
              status=1,
              linux=dict(stderr=LINUX_USAGE + "tarvo: /S takes 1 to 4 "
                         "hexadecimal digits\n")),
]
