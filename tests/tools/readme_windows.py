#!/usr/bin/env python3
"""The README's Windows set-up, run under wine as the README shows it.

The `bat` block after the README's "windows set-up" marker is typed into a
console (cmd reading it line by line, as at the prompt), on the paths it
names: the programs in C:\\Vexlor and the board in C:\\BBS of the test's own
wine prefix, where mkbbs first writes a sample board of two nodes laid out
as the README's (the host in C:\\QUAREL). Only its `setx` is not run, which
would map the drive for every later program of the prefix: the block must
`set` the same value for its console. The block must leave the template, the
records NODE1.CFG to NODE8.CFG with their own node directories and the DOS
side of each node in C:\\BBS\\VEXLOR.

Then the command of the README's `schtasks` line (its /TR) runs as the task
would run it, with the drive mapped as the block maps it: it must serve the
records named by their Windows paths on the mapped drive C:, answer a logon
at each node with its menus, and keep its log in the file its --log names,
the same lines as on its console.

Usage: readme_windows.py README PREFIX VEXLOR VEXCFG VEXWATCH MKBBS WINE...
(PREFIX is wine's prefix, WINE the command that starts a Windows program.)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from readme_many_nodes import clean_env, read
import service_process  # noqa: E402  (tests/watch, put on the path by readme_many_nodes)

MARKER = "windows set-up"
MADE_HERE = ".made-by-readme-windows-test"
NODES = 8


class Failure(Exception):
    pass


def readme_block(text):
    """The bat block after the marker, as lines."""
    lines = text.split("\n")
    starts = [i for i, line in enumerate(lines) if MARKER in line]
    if len(starts) != 1:
        raise Failure("%d README lines carry the marker %r, not one" % (len(starts), MARKER))
    i = starts[0] + 1
    if i >= len(lines) or lines[i].strip() != "```bat":
        raise Failure("the marker is not followed by a ```bat block")
    block = []
    for line in lines[i + 1:]:
        if line.strip() == "```":
            return block
        block.append(line)
    raise Failure("the block does not end")


def task_command(text):
    """The words of the command the README's schtasks line gives in /TR."""
    found = re.findall(r'^schtasks /Create .*/TR "([^"]+)"', text, re.M)
    if len(found) != 1:
        raise Failure("%d schtasks /Create lines with a /TR, not one" % len(found))
    return found[0].split()


def without_setx(block):
    """The block less its setx lines, each of which a set line must match."""
    kept = []
    for line in block:
        m = re.fullmatch(r"setx (\S+) (\S+)", line)
        if not m:
            kept.append(line)
        elif "set %s=%s" % (m.group(1), m.group(2)) not in block:
            raise Failure("%r has no 'set %s=%s' for its own console" % (line, m.group(1), m.group(2)))
    return kept


def drive_mapping(block):
    """The VEXLOR_DRIVE_ variables the block sets, for the task's run."""
    return dict(re.fullmatch(r"set (VEXLOR_DRIVE_[A-Z])=(\S+)", line).groups()
                for line in block if re.fullmatch(r"set VEXLOR_DRIVE_[A-Z]=\S+", line))


def claim(folder):
    """Makes `folder` (a folder of the prefix's drive C:) for this test; one
    there already is taken only when an earlier run of the test made it."""
    if os.path.exists(folder):
        if not os.path.exists(os.path.join(folder, MADE_HERE)):
            raise Failure("%s is there and not this test's: not touching it" % folder)
        shutil.rmtree(folder)
    os.makedirs(folder)
    open(os.path.join(folder, MADE_HERE), "w").close()


def wait_for(what, test, seconds=20):
    deadline = time.time() + seconds
    while not test():
        if time.time() > deadline:
            raise Failure("no %s within %d s" % (what, seconds))
        time.sleep(0.05)


def run_setup(wine, block, work, drive_c):
    # From a file: wine's cmd takes a pipe's first line only.
    typed_in = os.path.join(work, "typed.txt")
    with open(typed_in, "wb") as f:
        f.write(("".join(line + "\r\n" for line in without_setx(block)) + "exit\r\n").encode())
    with open(typed_in, "rb") as f:
        typed = subprocess.run([*wine, "cmd"], stdin=f, capture_output=True, timeout=180, cwd=work, env=clean_env())
    said = (typed.stdout + typed.stderr).decode(errors="replace")
    folder = os.path.join(drive_c, "BBS", "VEXLOR")
    want = sorted(["VEXLOR.CFG"] + ["NODE%d" % n for n in range(1, NODES + 1)] +
                  ["NODE%d.CFG" % n for n in range(1, NODES + 1)])
    got = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    if got != want:
        raise Failure("C:\\BBS\\VEXLOR holds %s, expected %s; the console said:\n%s" % (got, want, said))
    for n in range(1, NODES + 1):
        record = read(os.path.join(folder, "NODE%d.CFG" % n))
        if b"C:\\QUAREL\\NODE%d\x00" % n not in record and b"C:\\QUAREL\\NODE%d " % n not in record:
            raise Failure("NODE%d.CFG does not name C:\\QUAREL\\NODE%d" % (n, n))
        dos = os.path.join(folder, "NODE%d" % n)
        if sorted(os.listdir(dos)) != ["VEXLOR.BAT", "VEXWAIT.COM"]:
            raise Failure("C:\\BBS\\VEXLOR\\NODE%d holds %s" % (n, sorted(os.listdir(dos))))
        if b"C:\\QUAREL\\NODE%d\\VEXLOR.REQ" % n not in read(os.path.join(dos, "VEXLOR.BAT")):
            raise Failure("VEXLOR.BAT of node %d does not wait on node %d" % (n, n))


def run_task(wine, command, drives, drive_c, work):
    """The task's command, a logon at each node it serves, its log."""
    log_file = command[command.index("--log") + 1]
    if not log_file.startswith("C:\\"):
        raise Failure("the task's --log %s is not on drive C:" % log_file)
    log_path = os.path.join(drive_c, *log_file[3:].split("\\"))
    records = [w for w in command[1:] if w.upper().endswith(".CFG")]
    console_path = os.path.join(work, "console.txt")
    try:
        task = service_process.start([*wine, *command], console_path, env=clean_env(**drives), cwd=work,
                                     said_path=log_path, stdout=subprocess.DEVNULL, seconds=20)
    except service_process.NotServing as e:
        raise Failure("the task's command did not serve (its --log %s): %s" % (log_file, e))
    try:
        serving = "serving %d nodes" % len(records)
        if serving not in task.log():
            raise Failure("the task's log does not say '%s':\n%s" % (serving, task.log()))
        for n in range(1, len(records) + 1):
            node = os.path.join(drive_c, "BBS", "QUAREL", "NODE%d" % n)
            with open(os.path.join(node, "VEXLOR.REQ"), "w") as f:
                f.write("logon\r\n")
            flag = os.path.join(node, "VEXLOR.RDY")
            wait_for("answer at node %d" % n, lambda: os.path.exists(flag) and read(flag).endswith(b"\r\n"))
            if read(flag) != b"OK\r\n":
                raise Failure("node %d answered %r; the log says:\n%s" % (n, read(flag), read(log_path).decode()))
        wait_for("a log line for each build", lambda: read(log_path).count(b", status 0, ") == len(records))
    finally:
        task.kill()
    log = read(log_path).decode(errors="replace")
    for record in records:
        if not re.search(re.escape(record) + r": user \d+, level 20, menus MSG20.BBS DIRS20.BBS, status 0, ", log):
            raise Failure("no build line for %s in %s:\n%s" % (record, log_file, log))
    console = read(console_path).decode(errors="replace").replace("\r\n", "\n")
    if console != log:
        raise Failure("the log file and the console differ:\n%r\n---\n%r" % (log, console))
    display = os.path.join(drive_c, "BBS", "QUAREL", "DISPLAY")
    if sorted(os.listdir(display)) != ["DIRS20.BBS", "MSG20.BBS"]:
        raise Failure("the display directory holds %s" % sorted(os.listdir(display)))


def main():
    if len(sys.argv) < 8:
        print(__doc__)
        return 2
    readme, prefix = sys.argv[1], sys.argv[2]
    vexlor, vexcfg, vexwatch, mkbbs = sys.argv[3:7]
    wine = sys.argv[7:]
    drive_c = os.path.join(prefix, "drive_c")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    work = tempfile.mkdtemp(prefix="readme-windows-")
    made = []
    try:
        block = readme_block(text)
        command = task_command(text)
        if command[0] != "C:\\Vexlor\\vexwatch.exe":
            raise Failure("the task runs %s, not the README's C:\\Vexlor\\vexwatch.exe" % command[0])
        for name in ("Vexlor", "BBS"):
            claim(os.path.join(drive_c, name))
            made.append(os.path.join(drive_c, name))
        for program in (vexlor, vexcfg, vexwatch):
            shutil.copy(program, os.path.join(drive_c, "Vexlor"))
        board = subprocess.run([*wine, mkbbs, "--nodes", "2", "--layout", "quarel", "C:\\BBS"],
                               capture_output=True, timeout=60, cwd=work)
        if board.returncode != 0:
            raise Failure("mkbbs: " + board.stderr.decode(errors="replace"))
        shutil.rmtree(os.path.join(drive_c, "BBS", "VEXLOR"))  # the README makes its own
        run_setup(wine, block, work, drive_c)
        print("the README's set-up made %d records and DOS folders in C:\\BBS\\VEXLOR" % NODES)
        run_task(wine, command, drive_mapping(block), drive_c, work)
        print("the README's task served %s, its log in the file it names" % " ".join(command[3:]))
        return 0
    except (Failure, subprocess.TimeoutExpired) as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        for folder in made:
            shutil.rmtree(folder, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
