#!/usr/bin/env python3
"""vexcfg without a form: --help, --version and no terminal.

Each case runs vexcfg in a fresh empty folder and checks its status, its
exact standard output and error, that it ends at once, and that it left
no file behind.

Usage: vexcfg_cli.py VEXCFG
"""

import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile

NO_INPUT = "vexcfg: standard input is not a terminal: the form needs one\n"
NO_OUTPUT = "vexcfg: standard output is not a terminal: the form needs one\n"


def usage(out):
    return (out.startswith("Usage: vexcfg [FILE]\n") and "  -h, --help" in out
            and "      --version" in out and "Example:\n  vexcfg NODE1.CFG\n" in out)


# args, stdin ("null" or "tty"), status, stdout (text or a test), stderr
CASES = [
    (["--help"], "null", 0, usage, ""),
    (["-h"], "null", 0, usage, ""),
    (["--version"], "null", 0, lambda out: re.fullmatch(r"vexcfg \(Vexlor\) \d+\.\d+\n", out), ""),
    ([], "null", 2, "", NO_INPUT),
    (["my.cfg"], "null", 2, "", NO_INPUT),
    # Only as the one argument is --help an option; otherwise it is a file name.
    (["--help", "x"], "null", 2, "", NO_INPUT),
    ([], "tty", 2, "", NO_OUTPUT),
]


def run(vexcfg, args, stdin, folder):
    master = slave = None
    if stdin == "tty":
        master, slave = pty.openpty()
        source = slave
    else:
        source = subprocess.DEVNULL
    try:
        return subprocess.run([vexcfg, *args], stdin=source, capture_output=True, text=True,
                              cwd=folder, timeout=5)
    finally:
        for fd in (master, slave):
            if fd is not None:
                os.close(fd)


def main():
    vexcfg = os.path.abspath(sys.argv[1])
    failures = 0
    for args, stdin, status, out, err in CASES:
        name = f"vexcfg {' '.join(args)} <{stdin}"
        folder = tempfile.mkdtemp(prefix="vexcfg-cli-")
        try:
            result = run(vexcfg, args, stdin, folder)
            problems = []
            if result.returncode != status:
                problems.append(f"status {result.returncode}, expected {status}")
            if not (out(result.stdout) if callable(out) else result.stdout == out):
                problems.append(f"stdout {result.stdout!r}")
            if result.stderr != err:
                problems.append(f"stderr {result.stderr!r}, expected {err!r}")
            left = os.listdir(folder)
            if left:
                problems.append(f"files left: {left}")
        except subprocess.TimeoutExpired:
            problems = ["did not end within 5 s"]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print(("FAIL " if problems else "ok   ") + name + "".join("\n  " + p for p in problems))
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
