#!/usr/bin/env python3
"""vexwatch's command line and its life as a service, end to end.

Usage: cli_test.py VEXWATCH VEXLOR MKBBS
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import board_user
import programs
import service_process
from watch_files import read, wait_for

VEXWATCH = VEXLOR = MKBBS = None
RUN_VEXWATCH = RUN_MKBBS = None  # how each is started (see programs.py)
RECORD_NODE_DIR, FIELD = 83, 81


class Board:
    """A mkbbs board as drive C:, with NODE1.CFG and NODE2.CFG."""

    def __init__(self):
        self.work = tempfile.mkdtemp(prefix="vexwatch-cli-")
        self.c = os.path.join(self.work, "c")
        os.makedirs(self.c)
        subprocess.run([*RUN_MKBBS, "."], cwd=self.c, check=True, stdout=subprocess.DEVNULL)
        record = read(os.path.join(self.c, "VEXLOR.CFG"))
        os.remove(os.path.join(self.c, "VEXLOR.CFG"))
        os.makedirs(os.path.join(self.c, "NODE2"))
        shutil.copy(os.path.join(self.c, "NODE1", "QUAREL.SYS"), os.path.join(self.c, "NODE2"))
        for n in (1, 2):
            with open(self.path("NODE%d.CFG" % n), "wb") as f:
                field = ("C:\\NODE%d" % n).encode().ljust(FIELD, b" ")
                f.write(record[:RECORD_NODE_DIR] + field + record[RECORD_NODE_DIR + FIELD:])
        self.env = dict(os.environ, VEXLOR_DRIVE_C=self.c,
                        PATH=os.path.dirname(VEXLOR) + os.pathsep + os.environ.get("PATH", ""))
        board_user.give(self.work)

    def path(self, relative):
        return os.path.join(self.c, relative)

    def run(self, *args, cwd=None):
        return subprocess.run([*RUN_VEXWATCH, *args], env=self.env, cwd=cwd or self.c, capture_output=True, text=True)

    def serve(self, *configs, env=None):
        """Starts vexwatch; without `env`, once its log says it serves."""
        self.log = os.path.join(self.work, "log")
        return service_process.start([*RUN_VEXWATCH, *configs], self.log, env=env or self.env, cwd=self.c,
                                     wait=env is None)

    def logon(self, node):
        """What VEXWAIT does: old flag away, request written; then the flag."""
        flag = self.path("NODE%d/VEXLOR.RDY" % node)
        if os.path.exists(flag):
            os.remove(flag)
        with open(self.path("NODE%d/VEXLOR.REQ" % node), "wb") as f:
            f.write(b"logon\r\n")
        if not wait_for(lambda: os.path.exists(flag)):
            return None
        return read(flag)

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.board = Board()

    def tearDown(self):
        self.board.close()

    def test_help_and_version_touch_no_file(self):
        empty = tempfile.mkdtemp()
        try:
            for args, words in ((["--help"], "Usage: vexwatch [--drive-views] [--log FILE] CONFIG..."), (["-h"], "--dos-files DIR"),
                                (["--version"], "vexwatch 2.0\nLicense: MIT\n")):
                r = self.board.run(*args, cwd=empty)
                self.assertEqual(r.returncode, 0, args)
                self.assertIn(words, r.stdout)
                self.assertEqual(r.stderr, "")
            self.assertIn("Example:", self.board.run("--help").stdout)
            self.assertEqual(os.listdir(empty), [])
        finally:
            os.rmdir(empty)

    def test_usage_errors_end_with_status_2(self):
        for args in ([], ["--bogus", "C:\\NODE1.CFG"], ["--dos-files"]):
            r = self.board.run(*args)
            self.assertEqual(r.returncode, 2, args)
            self.assertTrue(r.stderr.startswith("vexwatch: "), r.stderr)
            self.assertIn("Try 'vexwatch --help'", r.stderr)

    def test_check_says_what_it_would_watch_and_refuses_a_missing_configuration(self):
        r = self.board.run("--check", "C:\\NODE1.CFG", "C:\\GONE.CFG")
        self.assertEqual(r.returncode, 2)
        self.assertIn("node directory     C:\\NODE1 (%s)" % self.board.path("NODE1"), r.stdout)
        self.assertIn("display directory  C:\\DISPLAY", r.stdout)
        self.assertIn("vexwatch: C:\\GONE.CFG (%s): no such file; check the name\n" % self.board.path("GONE.CFG"),
                      r.stderr)
        self.assertFalse(os.path.exists(self.board.path("GONE.CFG")), "checking creates nothing")
        self.assertEqual(self.board.run("--check", "C:\\NODE1.CFG").returncode, 0)

    def test_a_node_that_can_have_no_drive_view_is_refused_saying_what_to_change(self):
        for args in (["--drive-views"], ["--check", "--drive-views"], ["--dos-files", "C:\\NODE1", "--drive-views"],
                     ["--drive-views", "--run"]):
            tail = ["--", "true"] if "--run" in args else []
            r = self.board.run(*args, "C:\\NODE1.CFG", *tail)
            self.assertEqual(r.returncode, 2, args)
            self.assertEqual(r.stdout, "", args)
            self.assertTrue(r.stderr.startswith(
                "vexwatch: C:\\NODE1.CFG: no drive view: the display directory C:\\DISPLAY shares drive C: with the "
                "main directory C:\\; the node's emulator mounts"), r.stderr)
            self.assertIn("set the record's display directory to D:\\ (vexcfg --set display=D:\\", r.stderr)
        self.assertFalse(os.path.exists(self.board.path("NODE1.CFG.view")), "nothing made for it")
        self.assertFalse(os.path.exists(self.board.path("NODE1/VEXLOR.BAT")), "no DOS files written")

    def test_dos_files_are_written_into_a_new_folder(self):
        r = self.board.run("--dos-files", "C:\\VEXLOR\\NODE1", "C:\\NODE1.CFG")
        self.assertEqual(r.returncode, 0, r.stderr)
        batch = read(self.board.path("VEXLOR/NODE1/VEXLOR.BAT"))
        self.assertIn(b"@C:\\VEXLOR\\NODE1\\VEXWAIT.COM C:\\NODE1\\VEXLOR.RDY C:\\NODE1\\VEXLOR.REQ 5\r\n", batch)
        built = os.path.join(os.path.dirname(VEXWATCH), "VEXWAIT.COM")
        self.assertEqual(read(self.board.path("VEXLOR/NODE1/VEXWAIT.COM")), read(built))


class BoardTest(unittest.TestCase):
    """A board, and the service when a test starts it."""

    def setUp(self):
        self.board = Board()
        self.proc = None

    def tearDown(self):
        if self.proc:
            self.proc.kill()
        self.board.close()


class MistakesTest(BoardTest):
    """Each set-up mistake a new sysop made gets a line naming the file and the mend."""

    def test_dos_files_refuses_what_dos_cannot_run_and_names_what_it_wrote(self):
        for folder, said in (
                ("C:\\VEXLOR\\NODE1LONGNAME", "vexwatch: C:\\VEXLOR\\NODE1LONGNAME: NODE1LONGNAME is not a DOS name "
                                              "(13 characters before the dot, over 8), so DOS would say \"Illegal "
                                              "command\" at every logon; use names of at most 8 characters"),
                ("C:VEXLORNODE1", "vexwatch: C:VEXLORNODE1: no \\ after the drive letter: typed without quotes, "
                                  "the shell takes the backslashes out of a DOS path; give it in single quotes")):
            r = self.board.run("--dos-files", folder, "C:\\NODE1.CFG")
            self.assertEqual(r.returncode, 2, folder)
            self.assertIn(said, r.stderr)
            self.assertEqual(r.stdout, "")
        self.assertFalse(os.path.exists(self.board.path("VEXLOR")), "nothing written")
        r = self.board.run("--dos-files", "C:\\VEXLOR\\NODE1", "C:\\NODE1.CFG")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "vexwatch: wrote C:\\VEXLOR\\NODE1\\VEXLOR.BAT (%s)\n"
                                   "vexwatch: wrote C:\\VEXLOR\\NODE1\\VEXWAIT.COM (%s)\n"
                                   "The host's logon runs CALL C:\\VEXLOR\\NODE1\\VEXLOR.BAT where it ran the builder.\n"
                         % (self.board.path("VEXLOR/NODE1/VEXLOR.BAT"), self.board.path("VEXLOR/NODE1/VEXWAIT.COM")))

    def test_an_emulators_command_without_its_separator_or_not_found_says_what_to_do(self):
        r = self.board.run("--run", "C:\\NODE1.CFG", "dosbox", "-conf", "x")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("vexwatch: put -- before the emulator's command: vexwatch --run 'C:\\NODE1.CFG' -- dosbox "
                      "-conf x\n", r.stderr)
        # Looked for on PATH as a shell looks: a folder on it that the board's
        # user may not search is passed over, not taken for the reason.
        locked = os.path.join(self.board.work, "locked")
        os.makedirs(locked)
        os.chmod(locked, 0)
        path = locked + os.pathsep + self.board.env["PATH"]
        r = subprocess.run([*RUN_VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "dosbx", "-conf", "x"],
                           env=dict(self.board.env, PATH=path), cwd=self.board.c, capture_output=True, text=True)
        self.assertEqual(r.returncode, 127, r.stderr)
        self.assertIn("vexwatch: cannot run dosbx: not found in PATH (%s); check the name, or give the emulator's "
                      "path\n" % path, r.stderr)
        self.assertFalse(os.path.exists(self.board.path("NODE1.CFG.view")), "no view made for it")

    def test_a_mistyped_configuration_is_told_it_does_not_exist(self):
        r = self.board.run("--check", "C:\\NODE1.CGF")
        self.assertEqual(r.returncode, 2)
        self.assertIn("vexwatch: C:\\NODE1.CGF (%s): no such file; check the name\n" % self.board.path("NODE1.CGF"),
                      r.stderr)
        self.assertNotIn("vexcfg", r.stderr)
        r = self.board.run("--check", "C:VEXLORNODE1.CFG")
        self.assertIn("no such file; no \\ after the drive letter", r.stderr)

    def test_a_misspelt_node_directory_is_said_missing_with_its_path_never_gone(self):
        with open(self.board.path("NODE1.CFG"), "rb") as f:
            record = f.read()
        with open(self.board.path("NODE9.CFG"), "wb") as f:
            f.write(record[:RECORD_NODE_DIR] + b"C:\\NODE9".ljust(FIELD, b" ") + record[RECORD_NODE_DIR + FIELD:])
        missing = "C:\\NODE9 (%s)" % self.board.path("NODE9")
        mend = ("missing, no such folder; if the record's node directory is mistyped, mend it with vexcfg; "
                "otherwise it is watched once it appears")
        r = self.board.run("--check", "C:\\NODE9.CFG")
        self.assertIn("  node directory     %s: %s\n" % (missing, mend), r.stdout)
        self.proc = self.board.serve("C:\\NODE9.CFG")
        self.assertTrue(wait_for(lambda: b"is missing" in read(self.board.log)))
        self.proc.stop()
        log = read(self.board.log).decode()
        self.assertIn("C:\\NODE9.CFG: node directory %s is missing: no such folder; if the record's node directory is mistyped, "
                      "mend it with vexcfg" % missing, log)
        self.assertNotIn("gone", log)

    def test_a_request_left_while_stopped_is_logged_with_its_age(self):
        request = self.board.path("NODE1/VEXLOR.REQ")
        with open(request, "wb") as f:
            f.write(b"logon\r\n")
        then = time.time() - 200
        os.utime(request, (then, then))
        self.proc = self.board.serve("C:\\NODE1.CFG")
        self.assertTrue(wait_for(lambda: b"answered" in read(self.board.log)))
        self.assertRegex(read(self.board.log).decode(),
                         r"C:\\NODE1\.CFG: user 4, level 20, .* answered a request left 3 min 2\d s before, "
                         r"longer than the 5 s DOS waits: it was made while the service was not running\n")

    def test_nodes_sharing_a_display_directory_without_views_are_warned_of(self):
        r = self.board.run("--check", "C:\\NODE1.CFG", "C:\\NODE2.CFG")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("vexwatch: warning: C:\\NODE1.CFG and C:\\NODE2.CFG share the display directory C:\\DISPLAY "
                      "(%s) without views: " % self.board.path("DISPLAY"), r.stderr)
        self.assertIn("start each node's emulator with vexwatch --run CONFIG -- COMMAND", r.stderr)
        self.assertEqual(r.stdout.count("  view               none; menus built into the display directory\n"), 2)
        self.assertIn("live views: none: every node's menus are built into its display directory\n", r.stdout)
        # Said by the service once it builds there, not before, and once.
        self.proc = self.board.serve("C:\\NODE1.CFG", "C:\\NODE2.CFG")
        warned = b"vexwatch: warning: C:\\NODE1.CFG and C:\\NODE2.CFG share the display directory C:\\DISPLAY"
        self.assertNotIn(warned, read(self.board.log))
        self.assertEqual(self.board.logon(2), b"OK\r\n")
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        self.assertEqual(read(self.board.log).count(warned), 1, read(self.board.log))
        # A view folder that no vexwatch --run holds is no view.
        os.makedirs(self.board.path("NODE1.CFG.view/display"))
        r = self.board.run("--check", "C:\\NODE1.CFG", "C:\\NODE2.CFG")
        self.assertIn("share the display directory C:\\DISPLAY", r.stderr)
        self.assertIn("NODE1.CFG.view, not in use now", r.stdout)


class RunTest(BoardTest):
    def test_where_no_view_can_be_made_the_emulator_runs_on_the_shared_folder(self):
        # A user namespace that may make no more of them.
        script = ('echo 0 > /proc/sys/user/max_user_namespaces || exit 99; '
                  'exec "$@" --run "C:\\NODE1.CFG" -- sh -c "echo ran > ran.txt; exit 4"')
        r = subprocess.run(board_user.command(["unshare", "--user", "--map-root-user", "sh", "-c", script, "sh",
                                               *RUN_VEXWATCH]),
                           env=board_user.environment(self.board.env), cwd=self.board.c, capture_output=True, text=True)
        if r.returncode == 99 or "unshare:" in r.stderr:
            self.skipTest("no user namespace to forbid them in: " + r.stderr)
        self.assertEqual(r.returncode, 4, r.stderr)
        # Under an emulator (a cross-build's tests) unshare says why in its own words.
        self.assertRegex(r.stderr, r"^vexwatch: C:\\NODE1\.CFG: no view of the display directory C:\\DISPLAY can be "
                                   r"made here \(unshare \(user namespaces are not allowed here\): "
                                   r"(user\.max_user_namespaces allows none|.*)\); the emulator sees the shared "
                                   r"folder, and its menus are built there \(for a view of its own without namespaces, see "
                                   r"--drive-views\)\n$")
        if not programs.launcher():
            self.assertIn("user.max_user_namespaces allows none", r.stderr)
        self.assertTrue(os.path.exists(self.board.path("ran.txt")))
        # The service builds for it into the shared folder, as without views.
        self.proc = self.board.serve("C:\\NODE1.CFG")
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        self.assertTrue(os.path.exists(self.board.path("DISPLAY/MSG20.BBS")))

    def test_a_second_run_for_a_node_is_refused(self):
        probe = self.board.run("--run", "C:\\NODE1.CFG", "--", "true")
        if "can be made here" in probe.stderr:
            self.skipTest(probe.stderr)
        first = subprocess.Popen([*RUN_VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "sleep", "30"], env=self.board.env,
                                 cwd=self.board.c, stderr=subprocess.PIPE)
        try:
            lock = self.board.path("NODE1.CFG.view/run.lock")
            self.assertTrue(wait_for(lambda: os.path.exists(lock)))
            time.sleep(0.2)
            r = self.board.run("--run", "C:\\NODE1.CFG", "--", "true")
            self.assertIsNone(first.poll(), first.stderr.read() if first.poll() is not None else "")
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("another vexwatch --run already runs this node's emulator", r.stderr)
            # SIGTERM is passed on to the emulator, and its status comes back.
            first.send_signal(signal.SIGTERM)
            self.assertEqual(first.wait(10), 128 + signal.SIGTERM)
        finally:
            if first.poll() is None:
                first.kill()
                first.wait()


    def test_a_live_view_is_listed_and_its_emulators_end_is_logged_when_it_comes(self):
        probe = self.board.run("--run", "C:\\NODE1.CFG", "--", "true")
        if "can be made here" in probe.stderr:
            self.skipTest(probe.stderr)
        self.proc = self.board.serve("C:\\NODE1.CFG", "C:\\NODE2.CFG")
        # An emulator that ends by itself once told to.
        run = subprocess.Popen([*RUN_VEXWATCH, "--run", "C:\\NODE1.CFG", "--", "sh", "-c",
                                "touch NODE1/RUNS; while [ ! -e QUIT ]; do sleep 0.02; done"],
                               env=self.board.env, cwd=self.board.c, stderr=subprocess.PIPE)
        try:
            self.assertTrue(wait_for(lambda: os.path.exists(self.board.path("NODE1/RUNS"))))
            view = self.board.path("NODE1.CFG.view/display")
            r = self.board.run("--check", "C:\\NODE1.CFG", "C:\\NODE2.CFG")
            self.assertIn("live views:\n  C:\\NODE1.CFG: menus in %s\n" % view, r.stdout)
            self.assertNotIn("warning", r.stderr, "one node builds into the display directory: nobody shares it")
            self.assertEqual(self.board.logon(1), b"OK\r\n")
            self.assertTrue(os.path.exists(os.path.join(view, "MSG20.BBS")))
            log = read(self.board.log).decode()
            self.assertIn("C:\\NODE1.CFG: its emulator runs in a view of C:\\DISPLAY (vexwatch --run): menus into "
                          + view + "\n", log)
            with open(self.board.path("QUIT"), "wb"):
                pass
            self.assertEqual(run.wait(10), 0)
            # Said as it happens, with no logon to build for.
            ended = "C:\\NODE1.CFG: its emulator no longer runs in a view: menus into C:\\DISPLAY\n"
            self.assertTrue(wait_for(lambda: ended in read(self.board.log).decode(), 2), read(self.board.log))
            self.assertEqual(read(self.board.log).decode().count(" status 0,"), 1)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()


class ServiceTest(BoardTest):
    def test_a_bad_configuration_is_reported_while_the_other_node_is_served(self):
        with open(self.board.path("BROKEN.CFG"), "wb") as f:
            f.write(b"MAIN=C:\\\r\n")
        self.proc = self.board.serve("C:\\NODE1.CFG", "C:\\BROKEN.CFG")
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        self.assertEqual(self.proc.stop(signal.SIGHUP), 2)
        log = read(self.board.log).decode()
        self.assertIn("vexwatch: C:\\BROKEN.CFG (%s): not a Vexlor configuration record" % self.board.path("BROKEN.CFG"),
                      log)
        self.assertIn("C:\\NODE1.CFG: user 4, level 20, menus MSG20.BBS DIRS20.BBS, status 0", log)

    def test_who_it_runs_as_is_said_at_start_and_its_files_are_that_users(self):
        self.proc = self.board.serve("C:\\NODE1.CFG")
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        said = [line for line in read(self.board.log).decode().splitlines() if "runs as" in line]
        self.assertEqual(len(said), 1, read(self.board.log))
        self.assertIn("(uid %d)" % board_user.uid(), said[0])
        self.assertEqual(said[0].startswith("vexwatch: started as root, runs as "), board_user.as_root(), said[0])
        self.assertEqual(os.lstat(self.board.path("DISPLAY/MSG20.BBS")).st_uid, board_user.uid())

    def test_the_log_is_kept_in_the_file_log_names_as_well(self):
        with open(self.board.path("VEXWATCH.LOG"), "wb") as f:
            f.write(b"an earlier line\n")
        board_user.give(self.board.path("VEXWATCH.LOG"))
        self.proc = self.board.serve("--log", "C:\\VEXWATCH.LOG", "C:\\NODE1.CFG")
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        self.assertEqual(self.proc.stop(), 0)
        said = read(self.board.log)
        self.assertIn(b"C:\\NODE1.CFG: user 4, level 20, menus MSG20.BBS DIRS20.BBS, status 0", said)
        self.assertEqual(read(self.board.path("VEXWATCH.LOG")), b"an earlier line\n" + said)
        r = self.board.run("--log", "C:\\NOWHERE\\VEXWATCH.LOG", "C:\\NODE1.CFG")
        self.assertEqual(r.returncode, 2)
        self.assertRegex(r.stderr, r"^vexwatch: --log C:\\NOWHERE\\VEXWATCH.LOG \(.*\): cannot append to it: ")
        if board_user.as_root():
            # Started as root, the log goes on as the board's user, who must be able to write it.
            with open(self.board.path("ROOTS.LOG"), "wb") as f:
                f.write(b"root's\n")
            os.chmod(self.board.path("ROOTS.LOG"), 0o644)
            r = self.board.run("--log", "C:\\ROOTS.LOG", "C:\\NODE1.CFG")
            self.assertEqual(r.returncode, 2)
            self.assertIn("the board's user cannot append to it", r.stderr)

    def test_no_usable_node_ends_at_once(self):
        r = self.board.run("C:\\GONE.CFG")
        self.assertEqual(r.returncode, 2)
        self.assertIn("no such file", r.stderr)

    def test_stop_signals_end_it_cleanly(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            self.proc = self.board.serve("C:\\NODE1.CFG", "C:\\NODE2.CFG")
            self.assertEqual(self.board.logon(2), b"OK\r\n")
            self.assertEqual(self.proc.stop(sig), 0, sig)
            self.assertIn(b"vexwatch: stopping", read(self.board.log))

    def test_a_node_directory_that_vanishes_and_comes_back_is_served_again(self):
        self.proc = self.board.serve("C:\\NODE1.CFG")
        saved = read(self.board.path("NODE1/QUAREL.SYS"))
        shutil.rmtree(self.board.path("NODE1"))
        self.assertTrue(wait_for(lambda: b"is gone" in read(self.board.log)))
        os.makedirs(self.board.path("NODE1"))
        with open(self.board.path("NODE1/QUAREL.SYS"), "wb") as f:
            f.write(saved)
        board_user.give(self.board.path("NODE1"))
        self.assertTrue(wait_for(lambda: b"watching node directory" in read(self.board.log)))
        self.assertEqual(self.board.logon(1), b"OK\r\n")

    def test_without_the_handshake_a_new_caller_in_quarel_sys_is_built_for(self):
        self.proc = self.board.serve("C:\\NODE1.CFG")
        node_file = read(self.board.path("NODE1/QUAREL.SYS"))
        lines = node_file.split(b"\r\n")
        lines[0], lines[3] = b"2", b"77"
        with open(self.board.path("NODE1/QUAREL.SYS"), "wb") as f:
            f.write(b"\r\n".join(lines))
        self.assertTrue(wait_for(lambda: os.path.exists(self.board.path("DISPLAY/DIRS77.BBS"))))
        self.assertTrue(wait_for(lambda: b"(QUAREL.SYS changed)" in read(self.board.log)))
        self.assertFalse(os.path.exists(self.board.path("NODE1/VEXLOR.RDY")), "nobody asked for a flag")

    def test_a_build_that_cannot_run_still_answers(self):
        os.remove(self.board.path("NODE1/QUAREL.SYS"))
        self.proc = self.board.serve("C:\\NODE1.CFG")
        self.assertEqual(self.board.logon(1), b"FAILED\r\n")
        self.proc.stop()
        log = read(self.board.log).decode()
        self.assertIn("user ?, level ?, menus none, status 2", log)
        self.assertRegex(log, r"C:\\NODE1\.CFG: vexlor")


class NotifyTest(BoardTest):
    """Under a service manager: the datagram socket NOTIFY_SOCKET names."""

    def receive(self, listener, seconds=10.0):
        listener.settimeout(seconds)
        return listener.recv(4096).decode()

    def test_ready_once_serving_alive_while_waiting_and_stopping_at_sigterm(self):
        abstract = "vexwatch-cli-%d" % os.getpid()
        for name, address in ((os.path.join(self.board.work, "notify"), None), ("@" + abstract, "\0" + abstract)):
            with self.subTest(socket=name), socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as listener:
                listener.bind(address or name)
                if not address:
                    os.chmod(name, 0o666)  # as the service manager's own socket is
                env = dict(self.board.env, NOTIFY_SOCKET=name, WATCHDOG_USEC="400000")
                self.proc = self.board.serve("C:\\NODE1.CFG", "C:\\NODE2.CFG", env=env)
                ready = self.receive(listener)
                self.assertEqual(ready, "READY=1\nSTATUS=serving 2 nodes")
                self.assertIn(b"vexwatch: serving 2 nodes", read(self.board.log))
                # Ready means watched: a logon right after it is answered.
                self.assertEqual(self.board.logon(2), b"OK\r\n")
                self.assertEqual([self.receive(listener) for _ in range(3)], ["WATCHDOG=1"] * 3)
                self.proc.send_signal(signal.SIGTERM)
                state = self.receive(listener)
                while state == "WATCHDOG=1":
                    state = self.receive(listener)
                self.assertEqual(state, "STOPPING=1")
                self.assertEqual(self.proc.wait(10), 0)
                self.assertNotIn(b"cannot notify", read(self.board.log))

    def test_a_socket_nobody_listens_on_is_logged_once_and_the_nodes_are_still_served(self):
        env = dict(self.board.env, NOTIFY_SOCKET=os.path.join(self.board.work, "nobody"), WATCHDOG_USEC="200000")
        self.proc = self.board.serve("C:\\NODE1.CFG", env=env)
        self.assertTrue(wait_for(lambda: b"cannot notify" in read(self.board.log)))
        self.assertEqual(self.board.logon(1), b"OK\r\n")
        time.sleep(0.3)
        self.assertEqual(read(self.board.log).count(b"cannot notify"), 1)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__)
        sys.exit(2)
    VEXWATCH, VEXLOR, MKBBS = (os.path.abspath(a) for a in sys.argv[1:4])
    RUN_VEXWATCH, _, RUN_MKBBS = programs.commands(VEXWATCH, VEXLOR, MKBBS)
    unittest.main(argv=[sys.argv[0]] + sys.argv[4:], verbosity=2)
