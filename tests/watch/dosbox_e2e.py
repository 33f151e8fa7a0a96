#!/usr/bin/env python3
"""vexwatch with a real DOSBox: callers log on at two nodes through VEXLOR.BAT.

A sample board (mkbbs) is drive C: of a headless DOSBox. vexwatch serves two
nodes. A batch logs callers of different levels on in turn at each node, the
way the host does: QUAREL.SYS written, then CALL VEXLOR.BAT, then the menus
shown (copied to capture files). Each capture must equal the menus the
builder writes for that caller when run by hand. Then two faults: a caller
whose node file is cut short (the build fails, the flag still comes, the log
has the builder's diagnostic), and the service stopped (the batch gives up
after its wait, says so, and the previous menu stays).

Usage: dosbox_e2e.py VEXWATCH VEXLOR MKBBS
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
from board_files import (DOSBOX_ENV, crlf, dosbox_conf, dosbox_test_start, hand_built, node_file_for, read,
                         users_of, with_node_dir)
from marker_clock import MarkerClock, spans_ms


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    started = dosbox_test_start(sys.argv, __doc__)
    if isinstance(started, int):
        return started
    # Each program as a command prefix (see programs.py).
    vexwatch, vexlor, mkbbs, vexlor_path, dosbox = started

    work = tempfile.mkdtemp(prefix="vexwatch-dosbox-")
    watcher = None
    try:
        board = os.path.join(work, "c")
        os.makedirs(board)
        summary = subprocess.run([*mkbbs, "--summary", "."], cwd=board, check=True,
                                 capture_output=True, text=True).stdout
        users = users_of(summary)
        record = read(os.path.join(board, "VEXLOR.CFG"))
        os.remove(os.path.join(board, "VEXLOR.CFG"))
        os.makedirs(os.path.join(board, "NODE2"))
        for node in (1, 2):
            with open(os.path.join(board, "NODE%d.CFG" % node), "wb") as f:
                f.write(with_node_dir(record, "C:\\NODE%d" % node))
        env = dict(os.environ, VEXLOR_DRIVE_C=board,
                   PATH=os.path.dirname(vexlor_path) + os.pathsep + os.environ.get("PATH", ""))
        for node in (1, 2):
            subprocess.run([*vexwatch, "--dos-files", "C:\\NODE%d" % node, "C:\\NODE%d.CFG" % node],
                           env=env, check=True)

        # Callers in turn at the two nodes: every level's first caller finds
        # no menu of that level yet; the two sixth-level callers share one.
        scratch = os.path.join(work, "scratch")
        os.makedirs(os.path.join(board, "CALLERS"))
        os.makedirs(os.path.join(board, "CAP"))
        os.makedirs(os.path.join(board, "T"))
        logons = [(1, 4), (2, 1), (1, 6), (2, 3), (1, 2), (2, 5), (1, 1)]
        node_files = {}
        for _, user in logons:
            node_files[user] = node_file_for(mkbbs, scratch, user)
            with open(os.path.join(board, "CALLERS", "U%d.SYS" % user), "wb") as f:
                f.write(node_files[user])
        # A node file cut short: the builder refuses it.
        with open(os.path.join(board, "CALLERS", "SHORT.SYS"), "wb") as f:
            f.write(crlf(["3", "A CALLER", "TOWN", "20"]))

        batch = ["@ECHO OFF"]
        for i, (node, user) in enumerate(logons):
            level = users[user]
            batch += [
                "ECHO x> C:\\T\\A%d.TXT" % i,
                "COPY C:\\CALLERS\\U%d.SYS C:\\NODE%d\\QUAREL.SYS >NUL" % (user, node),
                "CALL C:\\NODE%d\\VEXLOR.BAT" % node,
                "ECHO x> C:\\T\\B%d.TXT" % i,
                "COPY C:\\DISPLAY\\MSG%s.BBS C:\\CAP\\M%d.BBS >NUL" % (level, i),
                "COPY C:\\DISPLAY\\DIRS%s.BBS C:\\CAP\\D%d.BBS >NUL" % (level, i),
            ]
        # The failing build, its batch's words caught in a file.
        batch += [
            "COPY C:\\CALLERS\\SHORT.SYS C:\\NODE1\\QUAREL.SYS >NUL",
            "COMMAND /C C:\\NODE1\\VEXLOR.BAT > C:\\T\\FAILED.TXT",
            # A node folder that is not there: the wait program names the file.
            "C:\\NODE1\\VEXWAIT.COM C:\\NOPE\\VEXLOR.RDY C:\\NOPE\\VEXLOR.REQ 1 > C:\\T\\NOREQ.TXT",
        ]
        # Ask the Linux side to stop vexwatch and wait until it has (the wait
        # program doubles as the messenger), then log a caller on at node 2.
        stopped_user, stopped_level = 4, users[4]
        batch += [
            "C:\\NODE1\\VEXWAIT.COM C:\\T\\STOPPED.TXT C:\\T\\STOP.TXT 20",
            "COPY C:\\CALLERS\\U%d.SYS C:\\NODE2\\QUAREL.SYS >NUL" % stopped_user,
            "ECHO x> C:\\T\\A_STOP.TXT",
            "COMMAND /C C:\\NODE2\\VEXLOR.BAT > C:\\T\\LATE.TXT",
            "ECHO x> C:\\T\\B_STOP.TXT",
            "COPY C:\\DISPLAY\\MSG%s.BBS C:\\CAP\\MSTOP.BBS >NUL" % stopped_level,
        ]
        with open(os.path.join(board, "LOGONS.BAT"), "wb") as f:
            f.write(crlf(batch))
        conf = os.path.join(work, "dosbox.conf")
        dosbox_conf(conf, board)

        board_user.give(board)
        log_path = os.path.join(work, "vexwatch.log")
        try:
            watcher = service_process.start([*vexwatch, "C:\\NODE1.CFG", "C:\\NODE2.CFG"], log_path, env=env)
        except service_process.NotServing as e:
            fail("vexwatch did not start: %s" % e)
        # The menu the stopped service leaves in place: the last one built
        # for that level before it stopped.
        started = time.time()
        # The markers' times on the host's clock (DOS's ticks 18.2 a second).
        clock = MarkerClock(os.path.join(board, "T"))
        dos = subprocess.Popen(["timeout", "-k", "5", "90", dosbox, "-noconsole", "-conf", conf],
                               env=DOSBOX_ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
        stop_request = os.path.join(board, "T", "STOP.TXT")
        while dos.poll() is None and not os.path.exists(stop_request):
            time.sleep(0.01)
        if os.path.exists(stop_request):
            before_stop = read(os.path.join(board, "DISPLAY", "MSG%s.BBS" % stopped_level))
            status = watcher.stop()
            if status != 0:
                fail("vexwatch ended with status %s on SIGTERM" % status)
            with open(os.path.join(board, "T", "STOPPED.TX~"), "wb") as f:
                f.write(b"OK\r\n")
            os.rename(os.path.join(board, "T", "STOPPED.TX~"), os.path.join(board, "T", "STOPPED.TXT"))
        dos.wait()
        elapsed = time.time() - started
        marks = clock.times()
        clock.close()
        text = read(log_path).decode(errors="replace")

        failures = []
        for i, (node, user) in enumerate(logons):
            level = users[user]
            want = hand_built(vexlor, board, scratch, node_files[user], level)
            for kind, got_name, expected in (("MSG", "M%d.BBS" % i, want[0]), ("DIRS", "D%d.BBS" % i, want[1])):
                path = os.path.join(board, "CAP", got_name)
                if not os.path.exists(path):
                    failures.append("logon %d (node %d, user %d): no %s menu shown" % (i, node, user, kind))
                elif read(path) != expected:
                    failures.append("logon %d (node %d, user %d, level %s): the %s menu shown is not "
                                    "the caller's own" % (i, node, user, level, kind))
        failed = read(os.path.join(board, "T", "FAILED.TXT")).decode(errors="replace")
        if ("could not be built (C:\\NODE1\\VEXLOR.RDY says FAILED)" not in failed
                or "journalctl -u vexwatch" not in failed):
            failures.append("failing build: the batch said %r" % failed)
        noreq = read(os.path.join(board, "T", "NOREQ.TXT")).decode(errors="replace")
        if noreq != "VEXWAIT: cannot write the request file C:\\NOPE\\VEXLOR.REQ: path not found\r\n":
            failures.append("no node folder: the wait program said %r" % noreq)
        if not re.search(r"NODE1\.CFG: user 3, level 20, menus none, status 2, \d+\.\d ms, answered", text):
            failures.append("failing build: no log line with status 2")
        if not re.search(r"NODE1\.CFG: vexlor", text):
            failures.append("failing build: the builder's diagnostic is not in the log")
        late = read(os.path.join(board, "T", "LATE.TXT")).decode(errors="replace")
        if "no answer from vexwatch in 5 seconds (no new C:\\NODE2\\VEXLOR.RDY)" not in late:
            failures.append("stopped service: the batch said %r" % late)
        if read(os.path.join(board, "CAP", "MSTOP.BBS")) != before_stop:
            failures.append("stopped service: the previous menu did not stay")
        # The request made while the service was stopped waits for its return.
        leftovers = [d + "/" + n for d in ("NODE1", "NODE2", "DISPLAY") for n in os.listdir(os.path.join(board, d))
                     if n not in ("QUAREL.SYS", "VEXLOR.BAT", "VEXWAIT.COM", "VEXLOR.RDY")
                     and not re.match(r"(MSG|DIRS)\d+\.BBS$", n) and d + "/" + n != "NODE2/VEXLOR.REQ"]
        if leftovers:
            failures.append("files left behind: %s" % leftovers)

        # Figures: the DOS side's logon (QUAREL.SYS written to menus in
        # place) from the marker files' times, and vexwatch's own answers.
        logon_ms = [span for i in range(len(logons)) for span in spans_ms(marks, "A%d.TXT" % i, "B%d.TXT" % i)]
        answered = [float(m) for m in re.findall(r"answered (\d+\.\d) ms after the request", text)]
        stopped = spans_ms(marks, "A_STOP.TXT", "B_STOP.TXT")
        print("vexwatch log:\n" + text)
        if logon_ms:
            print("logon as DOS sees it (ms): %s; median %.2f" %
                  (" ".join("%.2f" % v for v in logon_ms), sorted(logon_ms)[len(logon_ms) // 2]))
        print("request to flag (ms): %s" % " ".join(str(v) for v in answered))
        print("logon with the service stopped: %s; whole DOSBox run %.1f s" %
              ("%.2f s" % (stopped[0] / 1e3) if stopped else "not timed", elapsed))
        if failures:
            for f in failures:
                print("FAIL: " + f)
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        if watcher:
            watcher.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
