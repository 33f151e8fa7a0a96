"""Helpers of vexwatch's DOSBox tests: a mkbbs board's records and callers,
and the menus the builder writes for a caller when run by hand."""
import os
import re
import shutil
import subprocess

import programs
import watch_files
from watch_files import read

SKIP = 77

RECORD_NODE_DIR = 83  # offset of nodeDirectory in the configuration record
FIELD = 81


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def with_node_dir(record, node_dir):
    field = node_dir.encode("ascii").ljust(FIELD, b" ")
    return record[:RECORD_NODE_DIR] + field + record[RECORD_NODE_DIR + FIELD:]


def users_of(summary):
    """user number -> level, from mkbbs --summary."""
    users = {}
    for line in summary.splitlines():
        m = re.match(r"user (\d+) conferences \d+ areas \d+ level (\d+)$", line)
        if m:
            users[int(m.group(1))] = m.group(2)
    return users


def node_file_for(mkbbs, scratch, user, options=()):
    """QUAREL.SYS for a caller, as mkbbs (a command, see programs.py) writes it
    with `options`."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    subprocess.run([*mkbbs, *options, "--caller", str(user), "."], cwd=scratch, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read(os.path.join(scratch, "NODE1", "QUAREL.SYS"))


def hand_built(vexlor, board, scratch, node_file, level):
    """The two menus the builder (a command, see programs.py) writes for this
    caller, run by hand on a copy of the board's catalogs with its NODE1.CFG."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "NODE1"))
    os.makedirs(os.path.join(scratch, "DISPLAY"))
    shutil.copytree(os.path.join(board, "MWORK"), os.path.join(scratch, "MWORK"))
    shutil.copy(os.path.join(board, "NODE1.CFG"), os.path.join(scratch, "NODE1.CFG"))
    with open(os.path.join(scratch, "NODE1", "QUAREL.SYS"), "wb") as f:
        f.write(node_file)
    env = dict(os.environ, VEXLOR_DRIVE_C=scratch)
    subprocess.run([*vexlor, "NODE1.CFG"], cwd=scratch, env=env, check=True, stdout=subprocess.DEVNULL)
    return [read(os.path.join(scratch, "DISPLAY", prefix + level + ".BBS")) for prefix in ("MSG", "DIRS")]


def dosbox_conf(path, board, batch="LOGONS.BAT", mounts=(), cycles="max"):
    """A headless DOSBox that mounts the board as C:, then runs the lines of
    `mounts` (other drives), and calls `batch` from C:."""
    with open(path, "w") as f:
        f.write("[dosbox]\nmemsize=4\n[cpu]\ncore=normal\ncycles=%s\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                "[autoexec]\nmount c \"%s\"\n%sc:\ncall %s\nexit\n"
                % (cycles, board, "".join(line + "\n" for line in mounts), batch))


DOSBOX_ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")


def dosbox_test_start(argv, doc):
    """From a DOSBox test's arguments VEXWATCH VEXLOR MKBBS: the three as
    commands (see programs.py), the builder's path and dosbox's; or the
    status to end with, after saying why (2: usage, SKIP: no dosbox)."""
    if len(argv) != 4:
        print(doc)
        return 2
    dosbox = shutil.which("dosbox")
    if not dosbox:
        print("SKIP: dosbox is not installed (scripts/bootstrap installs it where it can)")
        return SKIP
    vexwatch, vexlor, mkbbs = programs.commands(*(os.path.abspath(a) for a in argv[1:]))
    return vexwatch, vexlor, mkbbs, os.path.abspath(argv[2]), dosbox


def wait_for(check, seconds, what):
    """Polls `check` until it is true; raises when `seconds` pass first."""
    if not watch_files.wait_for(check, seconds):
        raise AssertionError("timed out waiting for " + what)


def put_flag(path):
    """Written under another name and renamed: the wait program opens it by name."""
    with open(path + "~", "wb") as f:
        f.write(b"OK\r\n")
    os.rename(path + "~", path)


def callers_of_one_level(summary):
    """Two users of the same level whose menus differ (their counts do)."""
    seen = {}
    for line in summary.splitlines():
        m = re.match(r"user (\d+) conferences (\d+) areas (\d+) level (\d+)$", line)
        if not m:
            continue
        user, counts, level = int(m.group(1)), (m.group(2), m.group(3)), m.group(4)
        for other, other_counts in seen.get(level, []):
            if other_counts[0] != counts[0] and other_counts[1] != counts[1]:
                return level, other, user
        seen.setdefault(level, []).append((user, counts))
    raise AssertionError("mkbbs made no two callers of one level with different menus:\n" + summary)
