"""What the example generators share: they write the file they make, or,
with --check, compare it with the file already there.

The generators import this module from the folder above examples/tarvo;
it is installed with them.
"""

import argparse
from pathlib import Path
from typing import Callable


def write_or_check(data: bytes, output: Path, check: bool, maker: str) -> int:
    """Writes `data` to `output`, or with `check` tells whether `output`
    holds it already; the exit status.  `maker` names the generator."""
    if check:
        if not output.exists() or output.read_bytes() != data:
            print(f"{output} is not what {maker} makes")
            return 1
        return 0
    output.write_bytes(data)
    return 0


def generator_main(doc: str, make: Callable[[], bytes], default: Path,
                   maker: str) -> int:
    """main() of a generator whose output file is its one optional
    argument, `default` when it is not given."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("output", nargs="?", default=str(default))
    parser.add_argument("--check", action="store_true",
                        help="compare OUTPUT with what this script makes")
    options = parser.parse_args()
    return write_or_check(make(), Path(options.output), options.check, maker)
