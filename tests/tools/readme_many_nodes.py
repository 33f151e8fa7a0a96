#!/usr/bin/env python3
"""The README's many-node loop, run as the README shows it.

The shell block after the README's "many-nodes loop" marker is taken as it
stands; only its two settings, `board=` (the emulator's drive C:) and
`nodes=`, are pointed at a sample board of four nodes that mkbbs writes
laid out as the README's set-up (--nodes 4 --layout quarel). The loop must
leave four records that `vexcfg --show` prints with their own node
directories and the template's other fields, and four DOS folders. Where
dosbox is installed, a headless DOSBox then logs a caller on at each node
through those folders while vexwatch serves the four records: each node
shows the menus of its own caller.

Usage: readme_many_nodes.py README MKBBS VEXCFG VEXWATCH VEXLOR
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "watch"))
import board_user  # noqa: E402  (vexwatch's tests' own: who a test board belongs to)

MARKER = "many-nodes loop"
NODES = 4
TEMPLATE_FIELDS = ("display = C:\\QUAREL\\DISPLAY\n"
                   "conf-number = Yellow\nconf-text = Light Cyan\nfile-number = Light Red\n"
                   "file-text = Bright White\nclear-screen = Yes\nsort-conferences = By Network\n"
                   "sort-file-areas = Yes\n")


class Failure(Exception):
    pass


def readme_loop(readme):
    """The shell block after the marker, without the list's indentation."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    starts = [i for i, line in enumerate(lines) if MARKER in line]
    if len(starts) != 1:
        raise Failure("%s: %d lines carry the marker %r, not one" % (readme, len(starts), MARKER))
    i = starts[0] + 1
    fence = lines[i] if i < len(lines) else ""
    if fence.strip() != "```sh":
        raise Failure("%s: the marker is not followed by a ```sh block" % readme)
    indent = fence[:len(fence) - len(fence.lstrip())]
    block = []
    for line in lines[i + 1:]:
        if line.strip() == "```":
            return "\n".join(block) + "\n"
        block.append(line[len(indent):] if line.startswith(indent) else line)
    raise Failure("%s: the loop's block does not end" % readme)


def set_setting(script, name, value):
    """The block with its `name=` line given `value`."""
    pattern = re.compile(r"^%s=.*$" % name, re.M)
    if len(pattern.findall(script)) != 1:
        raise Failure("the loop has no single '%s=' line to point at the test's board:\n%s" % (name, script))
    return pattern.sub(lambda _: "%s=%s" % (name, shlex.quote(value)), script)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=60, **kwargs)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEXLOR_DRIVE_")}
    env.update(extra)
    return env


def read(path):
    with open(path, "rb") as f:
        return f.read()


def node_callers(summary):
    """node -> (user, level) from mkbbs --summary."""
    callers = {}
    for m in re.finditer(r"^node (\d+) user (\d+) conferences \d+ areas \d+ level (\S+)$", summary, re.M):
        callers[int(m.group(1))] = (int(m.group(2)), m.group(3))
    return callers


def check_records(board, vexcfg):
    folder = os.path.join(board, "VEXLOR")
    want = sorted(["VEXLOR.CFG"] + ["NODE%d" % n for n in range(1, NODES + 1)] +
                  ["NODE%d.CFG" % n for n in range(1, NODES + 1)])
    if sorted(os.listdir(folder)) != want:
        raise Failure("C:\\VEXLOR holds %s, expected %s" % (sorted(os.listdir(folder)), want))
    for n in range(1, NODES + 1):
        shown = run([vexcfg, "--show", os.path.join(folder, "NODE%d.CFG" % n)], env=clean_env())
        expected = "main = C:\\QUAREL\nnode = C:\\QUAREL\\NODE%d\n" % n + TEMPLATE_FIELDS
        if shown.returncode != 0 or shown.stdout.decode() != expected:
            raise Failure("vexcfg --show NODE%d.CFG (status %d):\n%s%s" %
                          (n, shown.returncode, shown.stdout.decode(), shown.stderr.decode()))
        dos = os.path.join(folder, "NODE%d" % n)
        if sorted(os.listdir(dos)) != ["VEXLOR.BAT", "VEXWAIT.COM"]:
            raise Failure("C:\\VEXLOR\\NODE%d holds %s" % (n, sorted(os.listdir(dos))))
        batch = read(os.path.join(dos, "VEXLOR.BAT")).decode("cp850")
        if "C:\\QUAREL\\NODE%d\\VEXLOR.REQ" % n not in batch:
            raise Failure("C:\\VEXLOR\\NODE%d\\VEXLOR.BAT does not wait on node %d:\n%s" % (n, n, batch))


def dosbox_logons(work, board, callers, vexwatch, vexlor, dosbox):
    """A caller logs on at each node in turn through its VEXLOR.BAT; each
    node's menus must be the ones the builder writes for its record."""
    os.makedirs(os.path.join(board, "CAP"))
    batch = ["@ECHO OFF"]
    for n in range(1, NODES + 1):
        level = callers[n][1]
        batch += ["CALL C:\\VEXLOR\\NODE%d\\VEXLOR.BAT" % n,
                  "COPY C:\\QUAREL\\DISPLAY\\MSG%s.BBS C:\\CAP\\M%d.BBS >NUL" % (level, n),
                  "COPY C:\\QUAREL\\DISPLAY\\DIRS%s.BBS C:\\CAP\\D%d.BBS >NUL" % (level, n)]
    with open(os.path.join(board, "LOGONS.BAT"), "wb") as f:
        f.write("".join(line + "\r\n" for line in batch).encode("ascii"))
    conf = os.path.join(work, "dosbox.conf")
    with open(conf, "w") as f:
        f.write("[dosbox]\nmemsize=4\n[cpu]\ncore=normal\ncycles=max\n"
                "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
                "[autoexec]\nmount c \"%s\"\nc:\ncall LOGONS.BAT\nexit\n" % board)
    env = clean_env(VEXLOR_DRIVE_C=board,
                    PATH=os.path.dirname(vexlor) + os.pathsep + os.environ.get("PATH", ""))
    configs = [os.path.join(board, "VEXLOR", "NODE%d.CFG" % n) for n in range(1, NODES + 1)]
    log_path = os.path.join(work, "vexwatch.log")
    with open(log_path, "wb") as log:
        watcher = subprocess.Popen([vexwatch, *configs], env=env, stderr=log)
        try:
            deadline = time.time() + 10
            while b"serving" not in read(log_path):
                if time.time() > deadline or watcher.poll() is not None:
                    raise Failure("vexwatch did not start:\n" + read(log_path).decode(errors="replace"))
                time.sleep(0.02)
            denv = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
            subprocess.run(["timeout", "-k", "5", "90", dosbox, "-noconsole", "-conf", conf], env=denv,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
        finally:
            watcher.terminate()
            watcher.wait(10)
    text = read(log_path).decode(errors="replace")
    shown = {}
    for n in range(1, NODES + 1):
        level = callers[n][1]
        got = [os.path.join(board, "CAP", name % n) for name in ("M%d.BBS", "D%d.BBS")]
        if not all(os.path.exists(p) for p in got):
            raise Failure("node %d: no menus shown; vexwatch said:\n%s" % (n, text))
        # The builder run by hand for this node's record, right now: the menus
        # its caller should have been shown.
        built = run([vexlor, "NODE%d.CFG" % n], cwd=os.path.join(board, "VEXLOR"), env=env)
        if built.returncode != 0:
            raise Failure("vexlor NODE%d.CFG: %s" % (n, built.stderr.decode(errors="replace")))
        want = [read(os.path.join(board, "QUAREL", "DISPLAY", name + level + ".BBS")) for name in ("MSG", "DIRS")]
        if [read(p) for p in got] != want:
            raise Failure("node %d (user %d): the menus shown are not its caller's" % (n, callers[n][0]))
        shown[n] = want
    if shown[1] == shown[2]:
        raise Failure("nodes 1 and 2 showed the same menus: their callers' grants should differ")
    print("DOSBox logons at nodes 1 to %d through C:\\VEXLOR\\NODEn: each its own caller's menus" % NODES)


def main():
    if len(sys.argv) != 6:
        print(__doc__)
        return 2
    readme = sys.argv[1]
    mkbbs, vexcfg, vexwatch, vexlor = (os.path.abspath(a) for a in sys.argv[2:])
    work = tempfile.mkdtemp(prefix="readme-many-nodes-")
    try:
        board = os.path.join(work, "c")
        made = run([mkbbs, "--nodes", str(NODES), "--layout", "quarel", "--summary", board], cwd=work)
        if made.returncode != 0:
            raise Failure("mkbbs: " + made.stderr.decode(errors="replace"))
        callers = node_callers(made.stdout.decode())
        script = set_setting(set_setting(readme_loop(readme), "board", board), "nodes", str(NODES))
        path = os.pathsep.join([os.path.dirname(vexcfg), os.path.dirname(vexwatch), os.environ.get("PATH", "")])
        loop = run(["sh", "-eu", "-c", script], cwd=work, env=clean_env(PATH=path))
        if loop.returncode != 0:
            raise Failure("the loop ended with status %d:\n%s\n%s%s" %
                          (loop.returncode, script, loop.stdout.decode(errors="replace"),
                           loop.stderr.decode(errors="replace")))
        check_records(board, vexcfg)
        print("the README's loop made %d records and %d DOS folders" % (NODES, NODES))
        dosbox = shutil.which("dosbox")
        if dosbox:
            board_user.give(work)
            dosbox_logons(work, board, callers, vexwatch, vexlor, dosbox)
        else:
            print("dosbox is not installed: the logons through the DOS folders are not tried")
        return 0
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
