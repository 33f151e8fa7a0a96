#!/usr/bin/env python3
"""Two nodes sharing one display directory, each caller shown their own menus.

A sample board (mkbbs) is drive C: of two headless DOSBoxes, one per node;
both nodes' records name the same display directory, C:\\DISPLAY. Two callers
of one level but with different grants log on together, one at each node, 60
times each: QUAREL.SYS written, CALL VEXLOR.BAT, a pause (the host shows a
menu some time after logon), then the menus "shown" (copied to capture
files). The first logon of each node waits for the other's, so that both
builds have ended before either menu is shown. Halfway the sysop changes a
display file of the shared folder and adds one.

Run twice. Without views (the emulators started as they are) the callers see
each other's menus and `vexwatch --check` warns. With each emulator started
by `vexwatch --run`, every menu shown is its own caller's, nothing is built
into the shared folder, and the sysop's changed and new files are seen at
both nodes.

Usage: dosbox_views_e2e.py VEXWATCH VEXLOR MKBBS
Exits 77 (skipped) when dosbox is not installed or no view can be made here.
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
from board_files import (SKIP, DOSBOX_ENV, callers_of_one_level, crlf, dosbox_conf, dosbox_test_start, hand_built,
                         node_file_for, put_flag, read, wait_for, with_node_dir)
LOGONS = 60  # per node
NODES = (1, 2)


def node_batch(node, user, level):
    cap = "C:\\CAP%d\\" % node
    wait = "C:\\NODE%d\\VEXWAIT.COM " % node
    logon = ["COPY C:\\CALLERS\\U%d.SYS C:\\NODE%d\\QUAREL.SYS >NUL" % (user, node),
             "CALL C:\\NODE%d\\VEXLOR.BAT" % node]

    def shown(i):
        return ["COPY C:\\DISPLAY\\MSG%s.BBS %sM%d.BBS >NUL" % (level, cap, i),
                "COPY C:\\DISPLAY\\DIRS%s.BBS %sD%d.BBS >NUL" % (level, cap, i)]

    # The wait program doubles as the messenger: its request tells the
    # Linux side where this node is, its flag lets it go on.
    lines = ["@ECHO OFF"] + logon + [wait + "C:\\T\\GO%dA.TXT C:\\T\\AT%dA.TXT 30" % (node, node)] + shown(0)
    for i in range(1, LOGONS):
        lines += logon + [wait + "C:\\T\\NONE%d.TXT C:\\T\\PAUSE%d.TXT 0" % (node, node)] + shown(i)
    lines += [wait + "C:\\T\\GO%dB.TXT C:\\T\\AT%dB.TXT 30" % (node, node),
              "RESCAN >NUL",
              "COPY C:\\DISPLAY\\NEWS.BBS %sNEWS.BBS >NUL" % cap,
              "COPY C:\\DISPLAY\\LATE.BBS %sLATE.BBS >NUL" % cap]
    return crlf(lines)


class Board:
    def __init__(self, work, vexwatch, vexlor, mkbbs, vexlor_path, dosbox):
        """The programs are commands (see programs.py)."""
        self.work, self.vexwatch, self.dosbox = work, vexwatch, dosbox
        self.c = os.path.join(work, "c")
        os.makedirs(self.c)
        summary = subprocess.run([*mkbbs, "--users", "8", "--summary", "."], cwd=self.c, check=True,
                                 capture_output=True, text=True).stdout
        self.level, *users = callers_of_one_level(summary)
        self.users = dict(zip(NODES, users))
        record = read(self.path("VEXLOR.CFG"))
        os.remove(self.path("VEXLOR.CFG"))
        os.makedirs(self.path("NODE2"))
        os.makedirs(self.path("CALLERS"))
        self.env = dict(os.environ, VEXLOR_DRIVE_C=self.c,
                        PATH=os.path.dirname(vexlor_path) + os.pathsep + os.environ.get("PATH", ""))
        scratch = os.path.join(work, "scratch")
        self.expected = {}
        for node in NODES:
            with open(self.path("NODE%d.CFG" % node), "wb") as f:
                f.write(with_node_dir(record, "C:\\NODE%d" % node))
            subprocess.run([*vexwatch, "--dos-files", "C:\\NODE%d" % node, "C:\\NODE%d.CFG" % node],
                           env=self.env, check=True, stdout=subprocess.DEVNULL)
            user = self.users[node]
            node_file = node_file_for(mkbbs, scratch, user, ["--users", "8"])
            with open(self.path("CALLERS/U%d.SYS" % user), "wb") as f:
                f.write(node_file)
            self.expected[node] = hand_built(vexlor, self.c, scratch, node_file, self.level)
            with open(self.path("RUN%d.BAT" % node), "wb") as f:
                f.write(node_batch(node, user, self.level))
        assert self.expected[1] != self.expected[2], "both callers would see the same menus"
        board_user.give(work)

    def path(self, relative):
        return os.path.join(self.c, relative)

    def check(self):
        return subprocess.run([*self.vexwatch, "--check", "C:\\NODE1.CFG", "C:\\NODE2.CFG"], env=self.env,
                              capture_output=True, text=True)

    def run(self, views):
        """One run of both nodes; returns what went wrong, and the service's log."""
        for d in ["T", "CAP1", "CAP2"]:
            shutil.rmtree(self.path(d), ignore_errors=True)
            os.makedirs(self.path(d))
            board_user.give(self.path(d))
        for name in os.listdir(self.path("DISPLAY")):
            os.remove(self.path("DISPLAY/" + name))
        with open(self.path("DISPLAY/NEWS.BBS"), "wb") as f:
            f.write(b"old news\r\n")

        problems = []
        log_path = os.path.join(self.work, "vexwatch-%s.log" % ("views" if views else "shared"))
        watcher = service_process.start([*self.vexwatch, "C:\\NODE1.CFG", "C:\\NODE2.CFG"], log_path, env=self.env)
        emulators = []
        try:
            for node in NODES:
                conf = os.path.join(self.work, "node%d.conf" % node)
                dosbox_conf(conf, self.c, batch="RUN%d.BAT" % node)
                command = [self.dosbox, "-noconsole", "-conf", conf]
                if views:
                    command = [*self.vexwatch, "--run", "C:\\NODE%d.CFG" % node, "--"] + command
                # Started as root, --run starts the emulator as the board's
                # user, who has a home of its own here.
                env = dict(DOSBOX_ENV, **self.env)
                env["HOME"] = self.work
                emulators.append(subprocess.Popen(["timeout", "-k", "5", "90"] + command, env=env,
                                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=self.work))

            # Both callers on line, both builds ended: now the menus are shown.
            wait_for(lambda: all(os.path.exists(self.path("T/AT%dA.TXT" % n)) for n in NODES), 30,
                     "both first logons")
            checked = self.check()
            for node in NODES:
                put_flag(self.path("T/GO%dA.TXT" % node))

            # The sysop edits a shared display file and adds one.
            wait_for(lambda: all(os.path.exists(self.path("T/AT%dB.TXT" % n)) for n in NODES), 60,
                     "both nodes' last logons")
            with open(self.path("DISPLAY/NEWS.BBS~"), "wb") as f:
                f.write(b"new news\r\n")
            os.rename(self.path("DISPLAY/NEWS.BBS~"), self.path("DISPLAY/NEWS.BBS"))
            with open(self.path("DISPLAY/LATE.BBS"), "wb") as f:
                f.write(b"late news\r\n")
            if views:
                # Seen in the views once the service has linked it.
                links = [self.path("NODE%d.CFG.view/display/LATE.BBS" % n) for n in NODES]
                wait_for(lambda: all(os.path.islink(p) for p in links), 5, "the service to link LATE.BBS")
            for node in NODES:
                put_flag(self.path("T/GO%dB.TXT" % node))
            for node, emulator in zip(NODES, emulators):
                said = emulator.communicate(timeout=60)[1].decode(errors="replace")
                if emulator.returncode != 0:
                    problems.append("node %d: the emulator ended with status %d: %s" % (node, emulator.returncode, said))
        finally:
            for emulator in emulators:
                if emulator.poll() is None:
                    emulator.kill()
                    emulator.wait()
            watcher.stop()

        wrong = 0
        for node in NODES:
            for i in range(LOGONS):
                for kind, want in zip("MD", self.expected[node]):
                    path = self.path("CAP%d/%s%d.BBS" % (node, kind, i))
                    if not os.path.exists(path):
                        problems.append("node %d, logon %d: no menu shown" % (node, i))
                    elif read(path) != want:
                        wrong += 1
            for name, want in (("NEWS.BBS", b"new news\r\n"), ("LATE.BBS", b"late news\r\n")):
                path = self.path("CAP%d/%s" % (node, name))
                got = read(path) if os.path.exists(path) else None
                if got != want:
                    problems.append("node %d: the shared %s shown was %r" % (node, name, got))
        return wrong, problems, checked, read(log_path).decode(errors="replace")


def main():
    started = dosbox_test_start(sys.argv, __doc__)
    if isinstance(started, int):
        return started
    vexwatch, vexlor, mkbbs, vexlor_path, dosbox = started
    work = tempfile.mkdtemp(prefix="vexwatch-views-")
    failures = []
    try:
        board = Board(work, vexwatch, vexlor, mkbbs, vexlor_path, dosbox)
        probe = subprocess.run([*vexwatch, "--run", "C:\\NODE1.CFG", "--", "true"], env=board.env,
                               capture_output=True, text=True)
        if "can be made here" in probe.stderr:
            print("SKIP: " + probe.stderr.strip())
            return SKIP
        shutil.rmtree(board.path("NODE1.CFG.view"))
        total = 2 * LOGONS * 2  # menus shown per run

        started = time.time()
        wrong, problems, checked, log = board.run(views=False)
        shared_seconds = time.time() - started
        failures += ["without views: " + p for p in problems]
        print("without views: %d of %d menus shown were the other caller's (%.1f s)" % (wrong, total, shared_seconds))
        if wrong == 0:
            failures.append("without views: no caller saw the other's menus, so this run shows nothing")
        warning = ("vexwatch: warning: C:\\NODE1.CFG and C:\\NODE2.CFG share the display directory C:\\DISPLAY "
                   "(%s) without views" % board.path("DISPLAY"))
        if warning not in checked.stderr:
            failures.append("without views: --check did not warn: %r" % checked.stderr)
        if warning not in log:
            failures.append("without views: the service did not warn at its start:\n" + log)

        started = time.time()
        wrong, problems, checked, log = board.run(views=True)
        views_seconds = time.time() - started
        failures += ["with views: " + p for p in problems]
        print("with views: %d of %d menus shown were the other caller's (%.1f s)" % (wrong, total, views_seconds))
        if wrong:
            failures.append("with views: %d menus shown were the other caller's" % wrong)
        menus = [n for n in os.listdir(board.path("DISPLAY")) if n.endswith(".BBS") and n[0] in "MD"]
        if menus:
            failures.append("with views: menus built into the shared folder: %s" % menus)
        if "warning" in checked.stderr or checked.stdout.count("view               namespace: ") != 2 or \
                checked.stdout.count("in use: the emulator runs under vexwatch --run") != 2:
            failures.append("with views: --check said:\n" + checked.stdout + checked.stderr)
        for node in NODES:
            if not re.search(r"C:\\NODE%d\.CFG: .*menus MSG%s\.BBS DIRS%s\.BBS, status 0" % (node, board.level, board.level),
                             log):
                failures.append("with views: no build logged for node %d:\n%s" % (node, log))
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
