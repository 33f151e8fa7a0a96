#!/usr/bin/env python3
"""vexwatch and vexlor against whatever a node folder may hold, end to end.

One table of cases, each on a fresh sample board (mkbbs) served by a real
vexwatch building with the real vexlor: hostile level texts, a node file
that is a FIFO or a link to a device, links planted at every name the
service or the builder writes, a node folder swapped for a link during a
build, a setuid menu, climbing directories, a folder where the request
belongs, a build that hangs, the service killed during a build, what a
killed build leaves. In each: the logon is answered within the DOS side's
wait (or the request is left alone, where there can be none), the service
is still up (after a kill: started again, it answers the taken request),
nothing outside the board is written or created, no setuid file is made,
and the next good logon is served.

The builder runs through a small wrapper on PATH that can hold a build at
its start, so that a case can act during a build.

Usage: hostile_test.py VEXWATCH VEXLOR MKBBS
"""
import os
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import programs
from watch_files import read, wait_for, write

VEXWATCH = VEXLOR = MKBBS = None
LAUNCH = []  # a cross-build's emulator, before each program (see programs.py)
WAIT = 5.0  # the DOS side's wait
RECORD_NODE_DIR, RECORD_DISPLAY_DIR, FIELD = 83, 164, 81


def snapshot(root, skip=()):
    """Every entry under `root` as lstat sees it, links not followed."""
    seen = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            link = os.readlink(path) if stat.S_ISLNK(st.st_mode) else None
            seen[os.path.relpath(path, root)] = (st.st_mode, st.st_size, st.st_mtime_ns, st.st_uid, link)
    return seen


def setuid_files(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            try:
                st = os.lstat(os.path.join(folder, name))
            except FileNotFoundError:
                continue  # a temporary renamed or removed meanwhile
            if stat.S_ISREG(st.st_mode) and st.st_mode & (stat.S_ISUID | stat.S_ISGID):
                found.append(os.path.join(folder, name))
    return found


class Board:
    """A mkbbs board as drive C: (node C:\\NODE1, menus in C:\\DISPLAY, the
    caller user 4 at level 20), a sentinel tree beside it that nothing may
    touch, and vexwatch serving the board's NODE1.CFG."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="vexwatch-hostile-")
        self.c = os.path.join(self.work, "board", "c")
        os.makedirs(self.c)
        subprocess.run([*LAUNCH, MKBBS, "."], cwd=self.c, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.rename(self.path("VEXLOR.CFG"), self.path("NODE1.CFG"))
        self.node_file = read(self.path("NODE1/QUAREL.SYS"))
        # Outside the board: a root-only file, a root-only folder, a setuid program.
        self.outside = os.path.join(self.work, "outside")
        os.makedirs(os.path.join(self.outside, "private"))
        os.chmod(os.path.join(self.outside, "private"), 0o700)
        write(os.path.join(self.outside, "secret"), b"root only\n")
        os.chmod(os.path.join(self.outside, "secret"), 0o600)
        write(os.path.join(self.outside, "setuid"), b"#!/bin/sh\n")
        os.chmod(os.path.join(self.outside, "setuid"), 0o4755)
        # The builder behind a wrapper that holds it while a file `hold` is there.
        self.bin = os.path.join(self.work, "bin")
        os.makedirs(self.bin)
        wrapper = os.path.join(self.bin, "vexlor")
        # The pid file appears whole (renamed into place), never empty.
        write(wrapper, ("#!/bin/sh\necho $$ > '%s/builder.pid~' && mv '%s/builder.pid~' '%s/builder.pid'\n"
                        "while [ -e '%s/hold' ]; do sleep 0.01; done\nexec %s \"$@\"\n"
                        % (self.work, self.work, self.work, self.work, shlex.join(LAUNCH + [VEXLOR]))).encode())
        os.chmod(wrapper, 0o755)
        self.env = dict(os.environ, VEXLOR_DRIVE_C=self.c, PATH=self.bin + os.pathsep + os.environ.get("PATH", ""))
        self.proc = None
        self.log = os.path.join(self.work, "log")
        self.log_file = open(self.log, "ab")
        self.before = None

    def path(self, relative):
        return os.path.join(self.c, relative)

    def configure(self, node=None, display=None):
        record = bytearray(read(self.path("NODE1.CFG")))
        for offset, text in ((RECORD_NODE_DIR, node), (RECORD_DISPLAY_DIR, display)):
            if text is not None:
                record[offset:offset + FIELD] = text.encode().ljust(FIELD, b" ")
        write(self.path("NODE1.CFG"), bytes(record))

    def caller(self, level):
        lines = self.node_file.split(b"\r\n")
        lines[3] = level
        write(self.path("NODE1/QUAREL.SYS"), b"\r\n".join(lines))

    def outside_now(self):
        """Everything in the work folder but the board and our own files."""
        skip = {os.path.join(self.work, d) for d in ("board", "bin")}
        entries = snapshot(self.work, skip)
        for own in ("log", "hold", "builder.pid", "builder.pid~", "board", "bin"):
            entries.pop(own, None)
        return entries

    def serve(self):
        self.before = self.before or self.outside_now()
        started = self.log_text().count("vexwatch: serving")
        self.proc = subprocess.Popen([*LAUNCH, VEXWATCH, "C:\\NODE1.CFG"], env=self.env, cwd=self.c, stderr=self.log_file)
        assert wait_for(lambda: self.log_text().count("vexwatch: serving") > started or self.proc.poll() is not None)
        assert self.proc.poll() is None, "vexwatch did not start:\n" + self.log_text()

    def log_text(self):
        self.log_file.flush()
        return read(self.log).decode(errors="replace")

    def request(self, node_dir="NODE1"):
        """What the wait program does: old flag away, request written."""
        flag = self.path(node_dir + "/VEXLOR.RDY")
        if os.path.lexists(flag) and not os.path.isdir(flag):
            os.remove(flag)
        write(self.path(node_dir + "/VEXLOR.REQ"), b"logon\r\n")
        return time.monotonic()

    def answer(self, asked, flag_dir="NODE1"):
        """The flag's words, and how long after the request they came;
        None when none came within the wait."""
        flag = self.path(flag_dir + "/VEXLOR.RDY")
        is_file = lambda: os.path.lexists(flag) and stat.S_ISREG(os.lstat(flag).st_mode)
        if not wait_for(is_file, WAIT - (time.monotonic() - asked)):
            return None, None
        return read(flag), time.monotonic() - asked

    def logon(self):
        return self.answer(self.request())

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log_file.close()
        shutil.rmtree(self.work, ignore_errors=True)


# Each case: "setup" before the service starts, "during" while the build is
# held at its start, the "answer" expected (and "within" how long), words
# the log must hold, entries that must be regular files after the build,
# and "restore" to put the board right for the next good logon.
def good_node_file(b):
    os.remove(b.path("NODE1/QUAREL.SYS"))
    write(b.path("NODE1/QUAREL.SYS"), b.node_file)


def level(text):
    return {"setup": lambda b: b.caller(text), "answer": b"FAILED\r\n", "log": "vexlor: naming the conference menu",
            "restore": good_node_file}


def node_file(make, words):
    def setup(b):
        os.remove(b.path("NODE1/QUAREL.SYS"))
        make(b.path("NODE1/QUAREL.SYS"))
    return {"setup": setup, "answer": b"FAILED\r\n", "log": words, "restore": good_node_file}


def planted(relative, target, replaced):
    """A link planted at `relative` while the build runs, to a file outside
    the board or to nothing there; `replaced` when it is a name written."""
    def plant(b):
        if os.path.lexists(b.path(relative)):
            os.remove(b.path(relative))
        os.symlink(os.path.join(b.outside, target), b.path(relative))
    return {"during": plant, "answer": b"OK\r\n", "regular": [relative] if replaced else []}


def swap_node_folder(b):
    os.rename(b.path("NODE1"), b.path("NODE1.away"))
    os.symlink(os.path.join(b.outside, "private"), b.path("NODE1"))


def restore_node_folder(b):
    os.remove(b.path("NODE1"))
    os.rename(b.path("NODE1.away"), b.path("NODE1"))


def setuid_menus(b):
    os.symlink(os.path.join(b.outside, "setuid"), b.path("DISPLAY/MSG20.BBS"))
    write(b.path("DISPLAY/DIRS20.BBS"), b"an old menu")
    os.chmod(b.path("DISPLAY/DIRS20.BBS"), 0o6755)


def climbing(b):
    os.makedirs(b.path("escaped/DISPLAY"))
    b.configure(node="C:\\..\\..\\NODE1", display="C:\\..\\..\\escaped")


def stale_temporaries(b):
    def plant(name, age):
        write(b.path("DISPLAY/" + name), b"half a menu")
        t = time.time() - age
        os.utime(b.path("DISPLAY/" + name), (t, t))
    plant(".MSG20.BBS.Killed", 60)
    plant(".DIRS20.BBS.Young1", 0)
    os.symlink(os.path.join(b.outside, "secret"), b.path("DISPLAY/.MSG20.BBS.Linked"))


def check_stale_temporaries(test, b):
    names = sorted(os.listdir(b.path("DISPLAY")))
    test.assertEqual(names, [".DIRS20.BBS.Young1", ".MSG20.BBS.Linked", "DIRS20.BBS", "MSG20.BBS"])
    test.assertIn("removed what a stopped build left in", b.log_text())


CASES = {
    "level with a colon": level(b"2:0"),
    "level with a slash": level(b"2/0"),
    "level with a backslash": level(b"2\\0"),
    "level with a star": level(b"2*"),
    "level with a quote": level(b'2"0'),
    "level with a tab": level(b"2\t0"),
    "level C:\\": level(b"C:\\"),
    "node file a FIFO": node_file(os.mkfifo, "a FIFO (named pipe), not a file"),
    "node file a link to /dev/zero": node_file(lambda p: os.symlink("/dev/zero", p), "a link, not a file"),
    "node file a link to a root-only file": node_file(lambda p: os.symlink("/etc/shadow", p), "a link, not a file"),
    "flag a link to a root-only file": planted("NODE1/VEXLOR.RDY", "secret", True),
    "flag a dangling link": planted("NODE1/VEXLOR.RDY", "new", True),
    "the old flag temporary a link": planted("NODE1/VEXLOR.RD~", "secret", False),
    "taken request a link": planted("NODE1/VEXLOR.TKN", "secret", False),
    "menu a link to a root-only file": planted("DISPLAY/MSG20.BBS", "secret", True),
    "menu a dangling link": planted("DISPLAY/DIRS20.BBS", "new", True),
    "menu temporary a link": planted("DISPLAY/.MSG20.BBS.Aa0000", "secret", False),
    "node folder swapped for a link during the build": {
        "during": swap_node_folder, "answer": b"FAILED\r\n", "flag in": "NODE1.away", "restore": restore_node_folder,
        "watched again": True},
    "setuid menu, and a menu a link to a setuid program": {
        "setup": setuid_menus, "answer": b"OK\r\n", "regular": ["DISPLAY/MSG20.BBS", "DISPLAY/DIRS20.BBS"]},
    "climbing node and display directories": {"setup": climbing, "answer": b"OK\r\n", "menus in": "escaped/DISPLAY"},
    "a folder named VEXLOR.REQ": {
        "setup": lambda b: os.makedirs(b.path("NODE1/VEXLOR.REQ/inside")), "no request": True,
        "log": "VEXLOR.REQ is a folder, not a request", "restore": lambda b: shutil.rmtree(b.path("NODE1/VEXLOR.REQ"))},
    "a build that hangs": {"hold": True, "answer": b"FAILED\r\n", "within": 3.8,
                           "log": ", stopped after 3 s, "},
    "what a killed build left": {"setup": stale_temporaries, "answer": b"OK\r\n", "check": check_stale_temporaries},
}


class HostileTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()

    def tearDown(self):
        self.board.close()

    def expect_well(self, b):
        self.assertIsNone(b.proc.poll(), "vexwatch is still up")
        self.assertEqual(b.outside_now(), b.before, "nothing outside the board is written or created")
        self.assertEqual(setuid_files(os.path.join(b.work, "board")), [], "no setuid file is made")
        answer, _ = b.logon()
        self.assertEqual(answer, b"OK\r\n", "the next good logon is served:\n" + b.log_text())

    def run_case(self, b, case):
        hold = os.path.join(b.work, "hold")
        b.before = b.outside_now()
        if "setup" in case:
            case["setup"](b)
        if "during" in case or case.get("hold"):
            write(hold, b"")
        b.serve()
        if case.get("no request"):
            self.assertRaises(OSError, b.request)
            self.assertTrue(wait_for(lambda: case["log"] in b.log_text(), 2), b.log_text())
            time.sleep(0.2)
            self.assertEqual(b.log_text().count(case["log"]), 1, "said once")
        else:
            asked = b.request()
            if "during" in case:
                self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(b.work, "builder.pid"))))
                case["during"](b)
                os.remove(hold)
            answer, after = b.answer(asked, case.get("flag in", "NODE1"))
            self.assertEqual(answer, case["answer"], b.log_text())
            self.assertLess(after, case.get("within", WAIT))
            if case.get("hold"):
                os.remove(hold)
            if "log" in case:
                self.assertTrue(wait_for(lambda: case["log"] in b.log_text(), 1), b.log_text())
            for relative in case.get("regular", []):
                self.assertTrue(stat.S_ISREG(os.lstat(b.path(relative)).st_mode), relative)
            if "menus in" in case:
                self.assertEqual(sorted(os.listdir(b.path(case["menus in"]))), ["DIRS20.BBS", "MSG20.BBS"])
            if "check" in case:
                case["check"](self, b)
        if "restore" in case:
            case["restore"](b)
        if case.get("watched again"):
            # Not left gone: watched again after it was last seen gone (a
            # slow machine may see the swap and the restore as one change).
            def watched_again():
                log = b.log_text()
                return log.rfind("is gone") < log.rfind("watching node directory") or "is gone" not in log
            self.assertTrue(wait_for(watched_again), b.log_text())
        self.expect_well(b)

    def test_every_case(self):
        for name, case in CASES.items():
            with self.subTest(name):
                self.board.close()
                self.board = Board()
                self.run_case(self.board, case)

    def test_the_service_killed_during_a_build_answers_the_taken_request_once_started_again(self):
        b = self.board
        hold = os.path.join(b.work, "hold")
        write(hold, b"")
        b.before = b.outside_now()
        b.serve()
        asked = b.request()
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(b.work, "builder.pid"))))
        builder = int(read(os.path.join(b.work, "builder.pid")))
        b.proc.kill()
        b.proc.wait()
        os.remove(hold)
        self.assertTrue(wait_for(lambda: not os.path.exists("/proc/%d" % builder) or
                                 read("/proc/%d/stat" % builder).split()[2] == b"Z", 1),
                        "the build does not outlive the service")
        self.assertEqual(sorted(os.listdir(b.path("NODE1"))), ["QUAREL.SYS", "VEXLOR.TKN"])
        time.sleep(0.1)
        b.serve()
        answer, after = b.answer(asked)
        self.assertEqual(answer, b"OK\r\n", b.log_text())
        self.assertIn("a request taken before vexwatch stopped is answered now", b.log_text())
        # The taken request goes once the flag is in place.
        self.assertTrue(wait_for(lambda: sorted(os.listdir(b.path("NODE1"))) == ["QUAREL.SYS", "VEXLOR.RDY"], 1),
                        sorted(os.listdir(b.path("NODE1"))))
        self.expect_well(b)

    def test_stopping_takes_at_most_a_second_whatever_is_going_on(self):
        b = self.board
        write(os.path.join(b.work, "hold"), b"")
        b.serve()
        b.request()
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(b.work, "builder.pid"))))
        stopped = time.monotonic()
        b.proc.send_signal(signal.SIGTERM)
        self.assertEqual(b.proc.wait(5), 0)
        self.assertLess(time.monotonic() - stopped, 1.0)
        self.assertIn("stopped before its request was answered", b.log_text())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__)
        sys.exit(2)
    VEXWATCH, VEXLOR, MKBBS = (os.path.abspath(a) for a in sys.argv[1:4])
    LAUNCH = programs.launcher()
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
