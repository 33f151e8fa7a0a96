#!/usr/bin/env python3
"""Two vexcfg --set on one record at the same moment, 40 rounds: one sets
the conference-number colour, the other the file-text colour. Each round
both say they wrote the record, and both changes are in it; no lock file
is left beside it.

Usage: vexcfg_at_once.py VEXCFG [COMMAND...]
With a COMMAND (wine's loader, for the Windows build) vexcfg runs under it.
"""

import os
import shutil
import subprocess
import sys
import tempfile

ROUNDS = 40
CONF_NUMBER, FILE_TEXT = 245, 251  # the colours' offsets in the record


def default_record():
    fields = b"".join(b"C:\\QUAREL".ljust(81, b" ") for _ in range(3))
    return b"\x02\x00" + fields + b"\x10\x00" * 4 + b"\x00\x00" * 3


def main():
    command = [*sys.argv[2:], os.path.abspath(sys.argv[1])]
    folder = tempfile.mkdtemp(prefix="vexcfg-at-once-")
    path = os.path.join(folder, "NODE1.CFG")
    problems = []
    try:
        for round_ in range(1, ROUNDS + 1):
            with open(path, "wb") as f:
                f.write(default_record())
            runs = [subprocess.Popen([*command, "--set", setting, "NODE1.CFG"], cwd=folder,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                    for setting in ("conf-number=Red", "file-text=Blue")]
            results = [(run.wait(timeout=60), *run.communicate()) for run in runs]
            with open(path, "rb") as f:
                record = f.read()
            for status, out, err in results:
                if status != 0 or not out.startswith(b"wrote NODE1.CFG"):
                    problems.append(f"round {round_}: status {status}, {out!r}, {err!r}")
            kept = (record[CONF_NUMBER:CONF_NUMBER + 2], record[FILE_TEXT:FILE_TEXT + 2])
            if kept != (b"\x04\x00", b"\x01\x00"):
                problems.append(f"round {round_}: conf-number {kept[0].hex()}, file-text {kept[1].hex()}: "
                                "a change was lost")
            left = sorted(os.listdir(folder))
            if left != ["NODE1.CFG"]:
                problems.append(f"round {round_}: files {left}")
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for problem in problems:
        print("FAIL " + problem)
    if not problems:
        print(f"ok   both changes kept in each of {ROUNDS} rounds")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
