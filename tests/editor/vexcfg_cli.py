#!/usr/bin/env python3
"""vexcfg without a form: --help, --version, no terminal, and the record
commands --show and --set.

Each case runs vexcfg in a fresh empty folder and checks its status, its
exact standard output and error, that it ends at once, and that it left
no file behind. The record commands run in turn in one folder, which is
drive C:, and check the files they leave.

Usage: vexcfg_cli.py VEXCFG [COMMAND...]
With a COMMAND (wine's loader, for the Windows build) vexcfg runs under it.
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
            and "      --version" in out and "Examples:\n  vexcfg NODE1.CFG\n" in out
            and "  --set KEY=VALUE\n" in out and "Clear Screen last" in out and "Ctrl-L" in out)


# args, stdin ("null" or "tty"), status, stdout (text or a test), stderr
CASES = [
    (["--help"], "null", 0, usage, ""),
    (["-h"], "null", 0, usage, ""),
    (["--version"], "null", 0, lambda out: re.fullmatch(r"vexcfg \(Vexlor\) \d+\.\d+\nLicense: MIT\n", out), ""),
    ([], "null", 2, "", NO_INPUT),
    (["my.cfg"], "null", 2, "", NO_INPUT),
    # Only as the one argument is --help an option; otherwise it is a file name.
    (["--help", "x"], "null", 2, "", NO_INPUT),
    ([], "tty", 2, "", NO_OUTPUT),
]


def time_limit(command):
    """Seconds a run may take: at once, or as long as wine may take to start."""
    return 5 if len(command) == 1 else 15


def run(command, args, stdin, folder):
    master = slave = None
    if stdin == "tty":
        master, slave = pty.openpty()
        source = slave
    else:
        source = subprocess.DEVNULL
    try:
        return subprocess.run([*command, *args], stdin=source, capture_output=True, text=True,
                              cwd=folder, timeout=time_limit(command))
    finally:
        for fd in (master, slave):
            if fd is not None:
                os.close(fd)


SHOWN_NODE2 = ("main = C:\\QUAREL\nnode = C:\\QUAREL\\NODE2\ndisplay = C:\\QUAREL\n"
               "conf-number = Light Cyan\nconf-text = Default\nfile-number = Default\n"
               "file-text = Random\nclear-screen = Yes\nsort-conferences = By Network\n"
               "sort-file-areas = No\n")

# In turn, in one folder: args, status, stdout (text or a test), stderr
# (text or a test), the files then in the folder. "{folder}" in an argument
# is the folder as a file named on the command line names it: drive C: (a
# DOS path, mapped through VEXLOR_DRIVE_C), or on Windows its Windows path,
# which no VEXLOR_DRIVE_X maps.
RECORD_STEPS = [
    # A source that is not there is a mistyped name where --output is given.
    (["--set", "node=c:\\quarel\\node2", "--output", "NODE2.CFG", "TEMPLATE.CFG"], 2, "",
     lambda err: err.startswith("vexcfg: TEMPLATE.CFG: no such file (") and err.count("\n") == 1 and
     err.endswith("), so there is no record to make NODE2.CFG from; check the name (without --output, "
                  "--set makes a new record from the form's defaults)\n"), []),
    # Without it, a new record from the form's defaults, and the line says so.
    (["--set", "node=c:\\quarel\\node2", "--set", "conf-number=11", "--set=file-text=random",
      "--set", "clear-screen=YES", "--set", "sort-conferences=by network", "NODE2.CFG"], 0,
     lambda out: out.startswith("wrote NODE2.CFG (") and
     out.endswith(") from the form's defaults: there is no NODE2.CFG\n"), "", ["NODE2.CFG"]),
    (["--show", "node2.cfg"], 0, SHOWN_NODE2, "", ["NODE2.CFG"]),
    (["--show", "{folder}\\NODE2.CFG"], 0, SHOWN_NODE2, "", ["NODE2.CFG"]),
    (["--set", "node=C:QUARELNODE3", "NODE2.CFG"], 2, "",
     "vexcfg: NODE2.CFG: node: C:QUARELNODE3: no \\ after the drive letter: typed without quotes, the shell "
     "takes the backslashes out of a DOS path; give it in single quotes, as in 'node=C:\\QUAREL\\NODE1'\n",
     ["NODE2.CFG"]),
    (["--set", "colour=Red", "C:\\NODE2.CFG"], 2, "",
     lambda err: err.startswith("vexcfg: C:\\NODE2.CFG: colour: no such key (the keys are main,")
     and err.count("\n") == 1, ["NODE2.CFG"]),
    (["--set", "main=C:\\A B", "--output", "OUT.CFG", "NODE2.CFG"], 2, "",
     "vexcfg: NODE2.CFG: main: a directory cannot hold a blank (character 5)\n", ["NODE2.CFG"]),
    (["--show", "--set", "main=X", "NODE2.CFG"], 2, "",
     "vexcfg: --show only prints; it takes no --set or --output\n"
     "Try 'vexcfg --help' for more information.\n", ["NODE2.CFG"]),
    (["--show", "NODE2.CFG"], 0, SHOWN_NODE2, "", ["NODE2.CFG"]),
]


def record_steps(command):
    """The record commands in turn; the number of steps that failed."""
    folder = tempfile.mkdtemp(prefix="vexcfg-cli-records-")
    elsewhere = tempfile.mkdtemp(prefix="vexcfg-cli-elsewhere-")
    failures = 0
    env = dict(os.environ, VEXLOR_DRIVE_C=folder)
    named = "C:"
    if command[-1].endswith(".exe"):
        # Under wine, drive Z: is the root: the folder's Windows path, with a
        # drive variable that would lead elsewhere if it were used.
        named = "Z:" + folder.replace("/", "\\")
        env["VEXLOR_DRIVE_Z"] = elsewhere
    try:
        for args, status, out, err, files in RECORD_STEPS:
            args = [a.replace("{folder}", named) for a in args]
            name = "vexcfg " + " ".join(args)
            problems = []
            try:
                result = subprocess.run([*command, *args], stdin=subprocess.DEVNULL, capture_output=True,
                                        cwd=folder, env=env, timeout=time_limit(command))
                stdout, stderr = (result.stdout.decode("utf-8", "replace"),
                                  result.stderr.decode("utf-8", "replace"))
                if result.returncode != status:
                    problems.append(f"status {result.returncode}, expected {status}")
                if not (out(stdout) if callable(out) else stdout == out):
                    problems.append(f"stdout {stdout!r}")
                if not (err(stderr) if callable(err) else stderr == err):
                    problems.append(f"stderr {stderr!r}")
                left = sorted(os.listdir(folder))
                if left != files:
                    problems.append(f"files {left}, expected {files}")
            except subprocess.TimeoutExpired:
                problems = [f"did not end within {time_limit(command)} s"]
            print(("FAIL " if problems else "ok   ") + name + "".join("\n  " + p for p in problems))
            failures += bool(problems)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(elsewhere, ignore_errors=True)
    return failures


def main():
    command = [*sys.argv[2:], os.path.abspath(sys.argv[1])]
    failures = record_steps(command)
    for args, stdin, status, out, err in CASES:
        name = f"vexcfg {' '.join(args)} <{stdin}"
        folder = tempfile.mkdtemp(prefix="vexcfg-cli-")
        try:
            result = run(command, args, stdin, folder)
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
            problems = [f"did not end within {time_limit(command)} s"]
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        print(("FAIL " if problems else "ok   ") + name + "".join("\n  " + p for p in problems))
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
