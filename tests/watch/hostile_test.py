#!/usr/bin/env python3
"""vexwatch and vexlor against whatever a node folder may hold, end to end.

One table of cases, each on a fresh sample board (mkbbs) served by a real
vexwatch building with the real vexlor: hostile level texts, a node file
that is a FIFO or a link to a device, links planted at every name the
service or the builder writes, a node folder swapped for a link during a
build, a setuid menu, climbing directories, a folder, a link or a FIFO
where the request belongs, a build that hangs, the service killed during a
build, what a killed build leaves; a drive view's folder that is a link, and
links planted in it; and, where the host allows them, a node's view whose
own folder is swapped for a link before its build or during it, its
`vexwatch --run` killed, a display folder swapped for a link, the system's
watch limit too small for the nodes (in a user namespace of the test's own),
and the rights a service or `--run` started as root takes. In each: the
logon is answered within the DOS side's wait (or the request is left alone,
where there can be none), the service is still up (after a kill: started
again, it answers the taken request), nothing outside the board is written
or created, no setuid file is made, and the next good logon is served.

Run as root, the board belongs to a user of the test's own (board_user.py)
and the service takes that user's rights; cases that need root are skipped
otherwise, those that need views or user namespaces where there are none.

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

import board_user
import programs
import service_process
from watch_files import read, wait_for, write

VEXWATCH = VEXLOR = MKBBS = None
LAUNCH = []  # a cross-build's emulator, before each program (see programs.py)
WAIT = 5.0  # the DOS side's wait
RECORD_NODE_DIR, RECORD_DISPLAY_DIR, FIELD = 83, 164, 81
# What a case's own processes leave in the work folder.
OWN_FILES = ("ready", "check.txt", "served.pid", "raise")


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
        # The board's user's, but what is outside it.
        board_user.give(self.work, keep=[self.outside])
        self.user_env = board_user.environment(self.env, home=self.work)
        self.proc = None
        self.others = []  # more processes the case started, ended with it
        self.services = []  # pids of services a case started through a shell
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
        for own in ("log", "hold", "builder.pid", "builder.pid~", "board", "bin") + OWN_FILES:
            entries.pop(own, None)
        return entries

    def serve(self, *configs, as_board_user=False, command=None):
        """vexwatch serving `configs` (NODE1.CFG), started by the test's user,
        or as the board's user; `command` in place of vexwatch's own."""
        self.before = self.before or self.outside_now()
        argv = command or [*LAUNCH, VEXWATCH, *(configs or ["C:\\NODE1.CFG"])]
        self.log_file.flush()
        self.proc = service_process.start(board_user.command(argv) if as_board_user else argv, self.log,
                                          env=self.user_env if as_board_user else self.env, cwd=self.c, append=True)

    def stop(self):
        if self.proc:
            self.proc.stop()

    def as_board_user(self, action):
        """Runs `action(self)` as the board's user, so that what it makes is
        that user's, as what the emulator makes is."""
        if not board_user.as_root():
            action(self)
            return
        pid = os.fork()
        if pid == 0:
            status = 1
            try:
                os.setgroups([])
                os.setresgid(board_user.TEST_GID, board_user.TEST_GID, board_user.TEST_GID)
                os.setresuid(board_user.TEST_UID, board_user.TEST_UID, board_user.TEST_UID)
                action(self)
                status = 0
            finally:
                os._exit(status)
        _, status = os.waitpid(pid, 0)
        assert status == 0, "the action as the board's user failed"

    def start_run(self, *command, as_board_user=False):
        """vexwatch --run for NODE1.CFG with `command` as its emulator, once
        the emulator runs in its view; None where no view can be made here."""
        ready = os.path.join(self.work, "ready")
        argv = [*LAUNCH, VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "sh", "-c",
                'echo > "$0"; exec "$@"', ready, *(command or ["sleep", "60"])]
        proc = subprocess.Popen(board_user.command(argv) if as_board_user else argv,
                                env=self.user_env, cwd=self.c, stderr=self.log_file)
        self.others.append(proc)
        assert wait_for(lambda: os.path.exists(ready) or proc.poll() is not None), self.log_text()
        os.remove(ready)
        if "can be made here" in self.log_text() or proc.poll() is not None:
            return None
        return proc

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
        if self.proc:
            self.proc.kill()
        for proc in self.others:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        # What the case's shells and emulators started and left: only this
        # test's own, known by their command lines.
        for pid in self.services:
            try:
                if b"vexwatch" in read("/proc/%d/cmdline" % pid):
                    os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        for pid in emulator_processes():
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        self.log_file.close()
        shutil.rmtree(self.work, ignore_errors=True)


# Each case: "setup" before the service starts, "during" while the build is
# held at its start, the "answer" expected (and "within" how long), words
# the log must hold, entries that must be regular files after the build,
# and "restore" to put the board right for the next good logon. A case of
# "no request" has none made, or "plant" puts something that is none in its
# place while the service watches.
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


def sysop_display_link(b):
    """The display folder a link the sysop set up, into the board."""
    os.rename(b.path("DISPLAY"), b.path("SHOWN"))
    os.symlink(b.path("SHOWN"), b.path("DISPLAY"))


def stale_temporaries(b):
    def plant(name, age):
        write(b.path("DISPLAY/" + name), b"half a menu")
        t = time.time() - age
        os.utime(b.path("DISPLAY/" + name), (t, t))
    plant(".MSG20.BBS.Killed", 60)
    plant(".DIRS20.BBS.Young1", 0)
    os.symlink(os.path.join(b.outside, "secret"), b.path("DISPLAY/.MSG20.BBS.Linked"))


def planted_request(make):
    """Something other than a file made beside the node folder's files and
    renamed to VEXLOR.REQ while the service watches, as a host would put a
    request in place, twice: no request, said once."""
    def plant(b):
        for _ in range(2):
            made = b.path("NODE1/req.tmp")
            make(b, made)
            os.rename(made, b.path("NODE1/VEXLOR.REQ"))
    return plant


def check_stale_temporaries(test, b):
    names = sorted(os.listdir(b.path("DISPLAY")))
    test.assertEqual(names, [".DIRS20.BBS.Young1", ".MSG20.BBS.Linked", "DIRS20.BBS", "MSG20.BBS"])
    test.assertIn("removed what a stopped build left in", b.log_text())


# Cases that act on a node's view, on --run, on the system's limits or on
# the service's rights: each runs as a whole, as `flow(test, board)`.
# "needs" says what the host must allow: "root", "views" (--run makes a
# view: a flow finds out and skips), "namespaces" (a user namespace).
def other_folder(b):
    """A folder of the board the board's user may write, that no build of
    NODE1 may write into: another node's menus, say."""
    os.makedirs(b.path("OTHER"), exist_ok=True)
    board_user.give(b.path("OTHER"))
    return b.path("OTHER")


def swap_view_folder(b):
    view = b.path("NODE1.CFG.view/display")
    os.rename(view, view + ".away")
    os.symlink(b.path("OTHER"), view)


def view_folder_back(b):
    view = b.path("NODE1.CFG.view/display")
    os.remove(view)
    os.rename(view + ".away", view)


def assert_said(test, b, *texts):
    """The service logs a build's outcome, and what the builder said, just
    after it writes the flag: the lines are waited for."""
    test.assertTrue(wait_for(lambda: all(t in b.log_text() for t in texts), 2), b.log_text())


def view_link(when, as_board_user):
    """The view's own folder swapped for a link to another folder of the
    board, before the build or while it is held at its start."""
    def flow(test, b):
        other_folder(b)
        b.serve(as_board_user=as_board_user)
        if not b.start_run(as_board_user=as_board_user):
            test.skipTest("no view can be made here")
        hold = os.path.join(b.work, "hold")
        if when == "before":
            b.as_board_user(swap_view_folder)
        else:
            write(hold, b"")
        asked = b.request()
        if when == "during":
            test.assertTrue(wait_for(lambda: os.path.exists(os.path.join(b.work, "builder.pid"))))
            b.as_board_user(swap_view_folder)
            os.remove(hold)
        answer, _ = b.answer(asked)
        test.assertEqual(os.listdir(b.path("OTHER")), [], "nothing written through the link:\n" + b.log_text())
        if when == "before":
            test.assertEqual(answer, b"FAILED\r\n", b.log_text())
            assert_said(test, b, "not a folder (a link or a file): no build writes through it")
        else:
            test.assertEqual(answer, b"OK\r\n", b.log_text())
            away = b.path("NODE1.CFG.view/display.away")
            test.assertTrue(all(stat.S_ISREG(os.lstat(os.path.join(away, m)).st_mode) for m in ("MSG20.BBS", "DIRS20.BBS")),
                            "built where it belongs, the folder the view shows")
            test.assertTrue(wait_for(lambda: "cannot open the view's own folder" in b.log_text(), 2), b.log_text())
        b.as_board_user(view_folder_back)
    return {"flow": flow, "needs": "root" if not as_board_user else "views"}


def drive_view(b):
    """NODE1 with a drive view: its display directory D:\\, the drive a
    folder of the board's holding a shared NEWS.BBS. Returns the view's own
    folder."""
    d = os.path.join(b.work, "board", "d")
    os.makedirs(os.path.join(d, "DISPLAY"))
    write(os.path.join(d, "DISPLAY", "NEWS.BBS"), b"news")
    b.configure(display="D:\\")
    board_user.give(os.path.join(b.work, "board"))
    for env in (b.env, b.user_env):
        env["VEXLOR_DRIVE_D"] = d
    return b.path("NODE1.CFG.view/display")


def drive_view_link(as_board_user):
    """A drive view's folder a link to another folder of the board when the
    service starts: never made or written through, its logon FAILED with a
    line saying why; once the link is gone, the folder is made again."""
    def flow(test, b):
        drive_view(b)
        other_folder(b)
        b.as_board_user(lambda b: os.symlink(b.path("OTHER"), b.path("NODE1.CFG.view")))
        b.serve("--drive-views", "C:\\NODE1.CFG", as_board_user=as_board_user)
        test.assertEqual(b.logon()[0], b"FAILED\r\n", b.log_text())
        assert_said(test, b, "NODE1.CFG.view is not a folder (a link or a file); remove it")
        test.assertEqual(os.listdir(b.path("OTHER")), [], "nothing written through the link:\n" + b.log_text())
        b.as_board_user(lambda b: os.remove(b.path("NODE1.CFG.view")))
    return {"flow": flow, "needs": "root" if not as_board_user else None}


def drive_view_planted(test, b):
    """Links planted in a drive view's folder, at a shared file's name and at
    a shared folder's, to what is outside the board: left as they are while
    the shared folder changes and logons are built, never followed."""
    view = drive_view(b)
    shared = os.path.join(b.work, "board", "d", "DISPLAY")
    b.serve("--drive-views", "C:\\NODE1.CFG", as_board_user=True)
    test.assertTrue(wait_for(lambda: os.path.islink(os.path.join(view, "NEWS.BBS")), 2), b.log_text())

    def plant(b):
        os.remove(os.path.join(view, "NEWS.BBS"))
        os.symlink(os.path.join(b.outside, "secret"), os.path.join(view, "NEWS.BBS"))
        os.symlink(os.path.join(b.outside, "private"), os.path.join(view, "ART"))
        write(os.path.join(shared, "NEWS.BBS~"), b"new news")
        os.rename(os.path.join(shared, "NEWS.BBS~"), os.path.join(shared, "NEWS.BBS"))
        os.makedirs(os.path.join(shared, "ART"))
    b.as_board_user(plant)
    test.assertEqual(b.logon()[0], b"OK\r\n", b.log_text())
    time.sleep(0.2)
    test.assertEqual(os.readlink(os.path.join(view, "NEWS.BBS")), os.path.join(b.outside, "secret"))
    test.assertEqual(os.readlink(os.path.join(view, "ART")), os.path.join(b.outside, "private"))
    for menu in ("MSG20.BBS", "DIRS20.BBS"):
        test.assertTrue(stat.S_ISREG(os.lstat(os.path.join(view, menu)).st_mode), menu)


def display_swapped_as_root(test, b):
    """Without a view: the display folder swapped for a link to a root-only
    folder between two logons of a service started as root."""
    b.serve()
    test.assertEqual(b.logon()[0], b"OK\r\n", b.log_text())
    b.as_board_user(lambda b: os.rename(b.path("DISPLAY"), b.path("DISPLAY.away")))
    os.symlink(os.path.join(b.outside, "private"), b.path("DISPLAY"))
    test.assertEqual(b.logon()[0], b"FAILED\r\n", b.log_text())
    assert_said(test, b, "writing the conference menu C:\\DISPLAY\\MSG20.BBS", "permission denied")
    os.remove(b.path("DISPLAY"))
    os.rename(b.path("DISPLAY.away"), b.path("DISPLAY"))


# The emulator's processes are known by this argument, this test's own.
EMULATOR_SLEEP = "%d.25" % (1000 + os.getpid())


def emulator_processes():
    """The processes of the emulator a case starts."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if EMULATOR_SLEEP.encode() in read("/proc/%s/cmdline" % pid).split(b"\0"):
                found.append(int(pid))
        except OSError:
            pass
    return found


def run_killed(test, b):
    """--run killed with SIGKILL while its emulator, and what that started,
    run: none of them is left a second later, and the node is then built
    into the shared folder, which no emulator of the view can be showing."""
    b.serve()
    run = b.start_run("sh", "-c", 'sleep "$0" & sleep "$0" & sleep "$0"', EMULATOR_SLEEP, as_board_user=True)
    if not run:
        test.skipTest("no view can be made here")
    test.assertEqual(b.logon()[0], b"OK\r\n")
    test.assertTrue(wait_for(lambda: len(emulator_processes()) >= 3, 2), emulator_processes())
    run.kill()
    killed = time.monotonic()
    test.assertTrue(wait_for(lambda: not emulator_processes(), 1.0), "left a second after --run was killed: %s"
                    % emulator_processes())
    run.wait()
    test.assertLess(time.monotonic() - killed, 1.0)
    shared = b.path("DISPLAY/MSG20.BBS")
    before = os.lstat(shared).st_mtime_ns if os.path.lexists(shared) else None
    test.assertEqual(b.logon()[0], b"OK\r\n")
    test.assertIn("its emulator no longer runs in a view: menus into C:\\DISPLAY", b.log_text())
    test.assertNotEqual(os.lstat(shared).st_mtime_ns if os.path.lexists(shared) else None, before)


def more_nodes(b, count):
    """NODE2.CFG ... with node folders of their own, one display folder."""
    record = read(b.path("NODE1.CFG"))
    configs = ["C:\\NODE1.CFG"]
    for n in range(2, count + 1):
        os.makedirs(b.path("NODE%d" % n))
        write(b.path("NODE%d/QUAREL.SYS" % n), b.node_file)
        field = ("C:\\NODE%d" % n).encode().ljust(FIELD, b" ")
        write(b.path("NODE%d.CFG" % n), record[:RECORD_NODE_DIR] + field + record[RECORD_NODE_DIR + FIELD:])
        configs.append("C:\\NODE%d.CFG" % n)
    board_user.give(b.c)
    return configs


def watch_limit(setting, value, refused, words):
    """The service in a user namespace of its own, its inotify `setting`
    there at `value`: the nodes `refused` (of three) are said refused, with
    the limit's name, and `--check` names them; the others are served; once
    the limit is raised the refused ones are served too."""
    def flow(test, b):
        probe = subprocess.run(board_user.command(["unshare", "--user", "--map-root-user", "true"]), env=b.user_env,
                               capture_output=True)
        if probe.returncode != 0:
            test.skipTest("no user namespace can be made here: %r" % probe.stderr)
        configs = more_nodes(b, 3)
        limit = "/proc/sys/user/" + setting
        work = shlex.quote(b.work)
        script = ('echo %d > %s || exit 99; "$@" --check %s > %s/check.txt 2>&1; "$@" %s & echo $! > %s/served.pid; '
                  'while [ ! -e %s/raise ]; do sleep 0.02; done; echo 100000 > %s; wait'
                  % (value, limit, " ".join(shlex.quote(c) for c in configs), work,
                     " ".join(shlex.quote(c) for c in configs), work, work, limit))
        b.serve(command=["unshare", "--user", "--map-root-user", "sh", "-c", script, "sh", *LAUNCH, VEXWATCH],
                as_board_user=True)
        served = int(read(os.path.join(b.work, "served.pid")))
        b.services.append(served)
        said = ["C:\\NODE%d.CFG: node directory C:\\NODE%d (%s) is not watched" % (n, n, b.path("NODE%d" % n))
                for n in range(1, 4)]
        # Said once the watching has begun, after the service's first lines.
        test.assertTrue(wait_for(lambda: all(said[n - 1] in b.log_text() for n in refused), 2), b.log_text())
        log = b.log_text()
        for n in range(1, 4):
            test.assertEqual(said[n - 1] in log, n in refused, log)
        test.assertIn(words, log)
        test.assertIn("sysctl", log)
        test.assertNotIn("gone", log)
        check = read(os.path.join(b.work, "check.txt")).decode()
        test.assertEqual(check.count("  not watched        node directory: the system refuses"), len(refused), check)
        for n in range(1, 4):
            if n not in refused:
                test.assertEqual(b.answer(b.request("NODE%d" % n))[0], b"OK\r\n", "node %d:\n%s" % (n, b.log_text()))
        waiting = [b.request("NODE%d" % n) for n in refused]
        time.sleep(0.5)
        test.assertFalse(any(os.path.exists(b.path("NODE%d/VEXLOR.RDY" % n)) for n in refused), "answered unwatched")
        write(os.path.join(b.work, "raise"), b"")
        for n, asked in zip(refused, waiting):
            test.assertEqual(b.answer(asked, "NODE%d" % n)[0], b"OK\r\n", "node %d once raised:\n%s" % (n, b.log_text()))
        test.assertTrue(wait_for(lambda: all(("C:\\NODE%d.CFG: watching node directory" % n) in b.log_text()
                                             for n in refused)), b.log_text())
        os.kill(served, signal.SIGTERM)
        b.proc.wait(10)
        b.serve()
    return {"flow": flow, "needs": "namespaces"}


def owner_of(path):
    return os.lstat(path).st_uid


def rights_as_root(test, b):
    """A service and a --run started as root over a board of another user's:
    the menus and the flag are that user's, and --run either starts the
    emulator as that user or stops with one line."""
    b.serve()
    test.assertEqual(b.logon()[0], b"OK\r\n", b.log_text())
    for made in ("DISPLAY/MSG20.BBS", "DISPLAY/DIRS20.BBS", "NODE1/VEXLOR.RDY"):
        test.assertEqual(owner_of(b.path(made)), board_user.TEST_UID, made)
    test.assertIn("vexwatch: started as root, runs as (uid %d), gid %d, the owner of the board's folders"
                  % (board_user.TEST_UID, board_user.TEST_GID), b.log_text())
    r = subprocess.run([*LAUNCH, VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "sh", "-c", 'id -u > NODE1/EMU.TXT; exit 3'],
                       env=b.user_env, cwd=b.c, capture_output=True, text=True)
    if r.returncode == 2:
        test.assertEqual(r.stderr.count("\n"), 1, r.stderr)
    else:
        test.assertEqual(r.returncode, 3, r.stderr)
        test.assertEqual(read(b.path("NODE1/EMU.TXT")), b"%d\n" % board_user.TEST_UID)
        test.assertEqual(owner_of(b.path("NODE1/EMU.TXT")), board_user.TEST_UID)
        os.remove(b.path("NODE1/EMU.TXT"))


def board_of_roots(test, b):
    """A board whose folders are root's is never served as root: the service
    and --run refuse it in one line, and write nothing."""
    for folder in ("NODE1", "DISPLAY"):
        os.chown(b.path(folder), 0, 0)
    proc = subprocess.run([*LAUNCH, VEXWATCH, "C:\\NODE1.CFG"], env=b.env, cwd=b.c, capture_output=True, text=True,
                          timeout=10)
    test.assertEqual(proc.returncode, 2, proc.stderr)
    test.assertEqual(proc.stderr, "vexwatch: the node directory %s belongs to root: what runs in the emulator writes "
                     "the board's folders, so they belong to the user the emulator runs as; give the board to that "
                     "user (chown -R) and run vexwatch as that user (User= in its unit, or su); it never serves as "
                     "root\n" % b.path("NODE1"))
    r = subprocess.run([*LAUNCH, VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "touch", "NODE1/EMU.TXT"], env=b.env,
                       cwd=b.c, capture_output=True, text=True, timeout=10)
    test.assertEqual((r.returncode, r.stderr.count("\n")), (2, 1), r.stderr)
    test.assertIn("belongs to root", r.stderr)
    test.assertEqual(sorted(os.listdir(b.path("NODE1"))), ["QUAREL.SYS"])
    board_user.give(b.c)
    b.serve()


def node_of_another_user(test, b):
    """Started as root, a node whose folders are another user's than the
    board's is refused in one line naming the folder and its owner; the
    other node is served."""
    more_nodes(b, 2)
    os.chown(b.path("NODE2"), 1234, 1234)
    b.serve("C:\\NODE1.CFG", "C:\\NODE2.CFG")
    test.assertIn("vexwatch: C:\\NODE2.CFG: refused: its node directory %s belongs to (uid 1234), not to (uid %d), "
                  "whose board this is" % (b.path("NODE2"), board_user.TEST_UID), b.log_text())
    test.assertEqual(b.logon()[0], b"OK\r\n")
    b.request("NODE2")
    time.sleep(0.5)
    test.assertFalse(os.path.exists(b.path("NODE2/VEXLOR.RDY")), "the refused node is not served")
    b.stop()
    b.serve()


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
    "a link to a file outside the board renamed to VEXLOR.REQ": {
        "plant": planted_request(lambda b, p: os.symlink(os.path.join(b.outside, "secret"), p)), "no request": True,
        "log": "VEXLOR.REQ is a link, not a request", "restore": lambda b: os.remove(b.path("NODE1/VEXLOR.REQ"))},
    "a FIFO renamed to VEXLOR.REQ": {
        "plant": planted_request(lambda b, p: os.mkfifo(p)), "no request": True,
        "log": "VEXLOR.REQ is no regular file, not a request",
        "restore": lambda b: os.remove(b.path("NODE1/VEXLOR.REQ"))},
    "a build that hangs": {"hold": True, "answer": b"FAILED\r\n", "within": 3.8,
                           "log": ", stopped after 3 s, "},
    "what a killed build left": {"setup": stale_temporaries, "answer": b"OK\r\n", "check": check_stale_temporaries},
    "a display folder the sysop set up as a link": {"setup": sysop_display_link, "answer": b"OK\r\n", "menus in": "SHOWN"},
    "the view's own folder a link before its build, vexwatch started as root": view_link("before", False),
    "the view's own folder a link before its build, as the board's user": view_link("before", True),
    "the view's own folder swapped for a link during its build, vexwatch started as root": view_link("during", False),
    "the view's own folder swapped for a link during its build, as the board's user": view_link("during", True),
    "the display folder swapped for a link, vexwatch started as root": {"flow": display_swapped_as_root, "needs": "root"},
    "a drive view's folder a link, vexwatch started as root": drive_view_link(False),
    "a drive view's folder a link, as the board's user": drive_view_link(True),
    "links planted in a drive view's folder": {"flow": drive_view_planted},
    "vexwatch --run killed with SIGKILL": {"flow": run_killed, "needs": "views"},
    "the watch limit too small for the nodes": watch_limit("max_inotify_watches", 2, [3], "fs.inotify.max_user_watches"),
    "no inotify instance allowed": watch_limit("max_inotify_instances", 0, [1, 2, 3], "fs.inotify.max_user_instances"),
    "a board of another user's, vexwatch and --run started as root": {"flow": rights_as_root, "needs": "root"},
    "a board of root's, vexwatch and --run started as root": {"flow": board_of_roots, "needs": "root"},
    "a node of a third user's, vexwatch started as root": {"flow": node_of_another_user, "needs": "root"},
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
        if case.get("needs") == "root" and not board_user.as_root():
            self.skipTest("needs root")
        if "flow" in case:
            case["flow"](self, b)
            self.expect_well(b)
            return
        if "setup" in case:
            b.as_board_user(case["setup"])
        if "during" in case or case.get("hold"):
            write(hold, b"")
        b.serve()
        if case.get("no request"):
            if "plant" in case:
                b.as_board_user(case["plant"])
            else:
                self.assertRaises(OSError, b.request)
            self.assertTrue(wait_for(lambda: case["log"] in b.log_text(), 2), b.log_text())
            time.sleep(0.2)
            self.assertEqual(b.log_text().count(case["log"]), 1, "said once")
            self.assertNotIn(" status ", b.log_text(), "no build made for it")
            self.assertFalse(os.path.lexists(b.path("NODE1/VEXLOR.RDY")), "not answered")
        else:
            asked = b.request()
            if "during" in case:
                self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(b.work, "builder.pid"))))
                b.as_board_user(case["during"])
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
        self.assertEqual(b.proc.stop(seconds=5), 0)
        self.assertLess(time.monotonic() - stopped, 1.0)
        self.assertIn("stopped before its request was answered", b.log_text())


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__)
        sys.exit(2)
    VEXWATCH, VEXLOR, MKBBS = (os.path.abspath(a) for a in sys.argv[1:4])
    LAUNCH = programs.launcher()
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
