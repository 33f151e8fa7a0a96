#!/usr/bin/env python3
"""Two nodes with drive views sharing one display directory, each caller
shown their own menus, with no namespace and no --run.

A sample board (mkbbs) is drive C: of two headless DOSBoxes, one per node;
both nodes' records name the display directory D:\\ (D:\\DISPLAY), a drive of
its own, and vexwatch serves them with --drive-views. Each DOSBox mounts D:
from its node's view folder with the line `vexwatch --drive-views
--dos-files` prints, as printed. Two callers of one level but with different
grants log on together, one at each node, 60 times each: QUAREL.SYS written,
CALL VEXLOR.BAT, then the menus "shown" (copied to capture files). At the end
the sysop changes a shared display file in place, replaces two and adds one,
and both nodes show them; at node 1 the host made a file of its own in the
view beforehand, under a shared name, and wrote another: both stay its own.

Every menu shown must be its own caller's, none built into the shared folder.

Usage: dosbox_drive_views_e2e.py VEXWATCH VEXLOR MKBBS
Exits 77 (skipped) when dosbox is not installed.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import board_user
import service_process
from board_files import (DOSBOX_ENV, callers_of_one_level, crlf, dosbox_conf, dosbox_test_start, hand_built,
                         node_file_for, put_flag, read, wait_for, with_node_dir)
from watch_files import write

LOGONS = 60  # per node
NODES = (1, 2)
RECORD_DISPLAY_DIR, FIELD = 164, 81
SHOWN_AT_END = ("NEWS.BBS", "RULES.BBS", "DOOR.BBS", "LATE.BBS")


def with_display_dir(record, display):
    return record[:RECORD_DISPLAY_DIR] + display.encode().ljust(FIELD, b" ") + record[RECORD_DISPLAY_DIR + FIELD:]


def node_batch(node, user, level):
    cap = "C:\\CAP%d\\" % node
    wait = "C:\\NODE%d\\VEXWAIT.COM " % node
    logon = ["COPY C:\\CALLERS\\U%d.SYS C:\\NODE%d\\QUAREL.SYS >NUL" % (user, node), "CALL C:\\NODE%d\\VEXLOR.BAT" % node]

    def shown(i):
        return ["COPY D:\\DISPLAY\\MSG%s.BBS %sM%d.BBS >NUL" % (level, cap, i),
                "COPY D:\\DISPLAY\\DIRS%s.BBS %sD%d.BBS >NUL" % (level, cap, i)]

    # A file the host makes in its display directory: the view's own.
    lines = ["@ECHO OFF"] + (["ECHO mine>D:\\DISPLAY\\MINE.TXT"] if node == 1 else [])
    # The wait program doubles as the messenger: its request tells the
    # Linux side where this node is, its flag lets it go on.
    lines += logon + [wait + "C:\\T\\GO%dA.TXT C:\\T\\AT%dA.TXT 30" % (node, node)] + shown(0)
    for i in range(1, LOGONS):
        lines += logon + [wait + "C:\\T\\NONE%d.TXT C:\\T\\PAUSE%d.TXT 0" % (node, node)] + shown(i)
    lines += [wait + "C:\\T\\GO%dB.TXT C:\\T\\AT%dB.TXT 30" % (node, node), "D:", "RESCAN >NUL", "C:"]
    lines += ["COPY D:\\DISPLAY\\%s %s%s >NUL" % (name, cap, name) for name in SHOWN_AT_END]
    return crlf(lines)


def main():
    started = dosbox_test_start(sys.argv, __doc__)
    if isinstance(started, int):
        return started
    vexwatch, vexlor, mkbbs, vexlor_path, dosbox = started
    work = tempfile.mkdtemp(prefix="vexwatch-drives-")
    c, d = os.path.join(work, "c"), os.path.join(work, "d")
    shared = os.path.join(d, "DISPLAY")
    failures = []
    watcher = None
    emulators = []
    try:
        os.makedirs(c)
        os.makedirs(shared)
        summary = subprocess.run([*mkbbs, "--users", "8", "--summary", "."], cwd=c, check=True, capture_output=True,
                                 text=True).stdout
        level, *users = callers_of_one_level(summary)
        users = dict(zip(NODES, users))
        record = read(os.path.join(c, "VEXLOR.CFG"))
        os.remove(os.path.join(c, "VEXLOR.CFG"))
        for folder in ("NODE2", "CALLERS", "T", "CAP1", "CAP2"):
            os.makedirs(os.path.join(c, folder), exist_ok=True)
        env = dict(os.environ, VEXLOR_DRIVE_C=c, VEXLOR_DRIVE_D=d,
                   PATH=os.path.dirname(vexlor_path) + os.pathsep + os.environ.get("PATH", ""))
        scratch = os.path.join(work, "scratch")
        expected, mounts = {}, {}
        # The menus the builder writes for each caller, by hand, first.
        write(os.path.join(c, "NODE1.CFG"), record)
        for node in NODES:
            node_file = node_file_for(mkbbs, scratch, users[node], ["--users", "8"])
            write(os.path.join(c, "CALLERS", "U%d.SYS" % users[node]), node_file)
            expected[node] = hand_built(vexlor, c, scratch, node_file, level)
        for node in NODES:
            write(os.path.join(c, "NODE%d.CFG" % node),
                  with_display_dir(with_node_dir(record, "C:\\NODE%d" % node), "D:\\"))
            said = subprocess.run([*vexwatch, "--drive-views", "--dos-files", "C:\\NODE%d" % node,
                                   "C:\\NODE%d.CFG" % node], env=env, check=True, capture_output=True, text=True)
            lines = [line.strip() for line in said.stdout.splitlines() if line.startswith("  mount ")]
            if len(lines) != 1:
                raise AssertionError("--dos-files printed no mount line:\n" + said.stdout)
            mounts[node] = lines[0]
            write(os.path.join(c, "RUN%d.BAT" % node), node_batch(node, users[node], level))
        assert expected[1] != expected[2], "both callers would see the same menus"
        for name, text in (("NEWS.BBS", b"old news\r\n"), ("RULES.BBS", b"old rules\r\n"), ("DOOR.BBS", b"door\r\n")):
            write(os.path.join(shared, name), text)
        board_user.give(work)

        checked = subprocess.run([*vexwatch, "--drive-views", "--check", "C:\\NODE1.CFG", "C:\\NODE2.CFG"], env=env,
                                 capture_output=True, text=True)
        if checked.returncode != 0 or "warning" in checked.stderr or \
                checked.stdout.count("  view               drive: the emulator mounts D: from ") != 2:
            failures.append("--check said:\n" + checked.stdout + checked.stderr)

        log_path = os.path.join(work, "vexwatch.log")
        watcher = service_process.start([*vexwatch, "--drive-views", "C:\\NODE1.CFG", "C:\\NODE2.CFG"], log_path,
                                        env=env)
        views = {n: os.path.join(c, "NODE%d.CFG.view" % n, "display") for n in NODES}
        wait_for(lambda: all(os.path.islink(os.path.join(views[n], "DOOR.BBS")) for n in NODES), 5,
                 "the views to be made")
        # The host of node 1 puts a door file of its own in place of the shared one.
        os.remove(os.path.join(views[1], "DOOR.BBS"))
        write(os.path.join(views[1], "DOOR.BBS"), b"the host's own door\r\n")
        board_user.give(os.path.join(views[1], "DOOR.BBS"))

        started = time.time()
        for node in NODES:
            conf = os.path.join(work, "node%d.conf" % node)
            dosbox_conf(conf, c, batch="RUN%d.BAT" % node, mounts=[mounts[node]])
            emulators.append(subprocess.Popen(
                ["timeout", "-k", "5", "90"] + board_user.command([dosbox, "-noconsole", "-conf", conf]),
                env=board_user.environment(dict(DOSBOX_ENV, **env), home=work), stdout=subprocess.DEVNULL,
                stderr=subprocess.PIPE, cwd=work))

        # Both callers on line, both builds ended: now the menus are shown.
        wait_for(lambda: all(os.path.exists(os.path.join(c, "T", "AT%dA.TXT" % n)) for n in NODES), 30,
                 "both first logons")
        for node in NODES:
            put_flag(os.path.join(c, "T", "GO%dA.TXT" % node))
        wait_for(lambda: all(os.path.exists(os.path.join(c, "T", "AT%dB.TXT" % n)) for n in NODES), 60,
                 "both nodes' last logons")

        # The sysop changes one shared file in place, replaces two, adds one.
        with open(os.path.join(shared, "NEWS.BBS"), "r+b") as f:
            f.truncate(0)
            f.write(b"new news\r\n")
        for name, text in (("RULES.BBS", b"new rules\r\n"), ("DOOR.BBS", b"new door\r\n")):
            write(os.path.join(shared, name + "~"), text)
            os.rename(os.path.join(shared, name + "~"), os.path.join(shared, name))
        write(os.path.join(shared, "LATE.BBS"), b"late news\r\n")
        wait_for(lambda: all(os.path.islink(os.path.join(views[n], "LATE.BBS")) for n in NODES), 5,
                 "the service to keep LATE.BBS in the views")
        for node in NODES:
            put_flag(os.path.join(c, "T", "GO%dB.TXT" % node))
        for node, emulator in zip(NODES, emulators):
            said = emulator.communicate(timeout=60)[1].decode(errors="replace")
            if emulator.returncode != 0:
                failures.append("node %d: the emulator ended with status %d: %s" % (node, emulator.returncode, said))
        seconds = time.time() - started
    finally:
        for emulator in emulators:
            if emulator.poll() is None:
                emulator.kill()
                emulator.wait()
        if watcher:
            watcher.stop()

    try:
        wrong = 0
        for node in NODES:
            for i in range(LOGONS):
                for kind, want in zip("MD", expected[node]):
                    path = os.path.join(c, "CAP%d" % node, "%s%d.BBS" % (kind, i))
                    if not os.path.exists(path):
                        failures.append("node %d, logon %d: no menu shown" % (node, i))
                    elif read(path) != want:
                        wrong += 1
            wants = {"NEWS.BBS": b"new news\r\n", "RULES.BBS": b"new rules\r\n", "LATE.BBS": b"late news\r\n",
                     "DOOR.BBS": b"the host's own door\r\n" if node == 1 else b"new door\r\n"}
            for name, want in wants.items():
                path = os.path.join(c, "CAP%d" % node, name)
                got = read(path) if os.path.exists(path) else None
                if got != want:
                    failures.append("node %d: %s shown was %r, not %r" % (node, name, got, want))
        print("%d of %d menus shown were the other caller's (%.1f s)" % (wrong, 2 * LOGONS * 2, seconds))
        if wrong:
            failures.append("%d menus shown were the other caller's" % wrong)
        mine = os.path.join(c, "NODE1.CFG.view", "display", "MINE.TXT")
        if not os.path.isfile(mine) or os.path.islink(mine) or read(mine) != b"mine\r\n":
            failures.append("the file the host made in its view is not there as it made it")
        menus = [n for n in os.listdir(shared) if re.match(r"(MSG|DIRS)\d+\.BBS$", n)]
        if menus or "MINE.TXT" in os.listdir(shared):
            failures.append("written into the shared folder: %s" % os.listdir(shared))
        text = read(log_path).decode(errors="replace")
        for node in NODES:
            if not re.search(r"C:\\NODE%d\.CFG: .*menus MSG%s\.BBS DIRS%s\.BBS, status 0" % (node, level, level), text):
                failures.append("no build logged for node %d:\n%s" % (node, text))
        if "view's own folder" in text or "warning" in text:
            failures.append("the service said:\n" + text)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
