#!/usr/bin/env python3
"""vexwatch.exe under wine keeps two nodes' drive views of one display
directory on D:.

A sample board (mkbbs) is drive C:, the shared display directory D:\\DISPLAY
on a drive of its own. vexwatch.exe serves both nodes with --drive-views: a
logon at each is built into that node's own view folder, never the shared
one, and the view holds the shared files: hard links where the shared folder
lies on the view's volume, copies where it does not (a memory file system);
a shared file replaced is linked or copied anew, and a copy renewed when the
shared file is changed in place.

Usage: drive_views_windows.py VEXWATCH VEXLOR MKBBS WINE...
(WINE: the command that starts a Windows program.)
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from watch_files import read, write

RECORD_NODE_DIR, RECORD_DISPLAY_DIR, FIELD = 83, 164, 81


class Failure(Exception):
    pass


def windows(path):
    """A host path as wine's programs name it: drive Z: is the root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wait_for(what, test, seconds=20):
    deadline = time.time() + seconds
    while not test():
        if time.time() > deadline:
            raise Failure("no %s within %d s" % (what, seconds))
        time.sleep(0.05)


def field(record, offset, text):
    return record[:offset] + text.encode().ljust(FIELD, b" ") + record[offset + FIELD:]


def serve(wine, programs, mkbbs, work, d):
    """One board, its display drive's folder at `d`; what it shows."""
    c = os.path.join(work, "c")
    os.makedirs(c)
    shared = os.path.join(d, "DISPLAY")
    os.makedirs(shared)
    made = subprocess.run([*wine, mkbbs, "."], capture_output=True, timeout=60, cwd=c)
    if made.returncode != 0:
        raise Failure("mkbbs: " + made.stderr.decode(errors="replace"))
    record = read(os.path.join(c, "VEXLOR.CFG"))
    os.makedirs(os.path.join(c, "NODE2"))
    shutil.copy(os.path.join(c, "NODE1", "QUAREL.SYS"), os.path.join(c, "NODE2"))
    for n in (1, 2):
        write(os.path.join(c, "NODE%d.CFG" % n),
              field(field(record, RECORD_NODE_DIR, "C:\\NODE%d" % n), RECORD_DISPLAY_DIR, "D:\\"))
    write(os.path.join(shared, "NEWS.BBS"), b"old news\r\n")
    write(os.path.join(shared, "RULES.BBS"), b"old rules\r\n")
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEXLOR_DRIVE_")}
    env.update(VEXLOR_DRIVE_C=windows(c), VEXLOR_DRIVE_D=windows(d))
    log_path = os.path.join(work, "vexwatch.log")
    views = [os.path.join(c, "NODE%d.CFG.view" % n, "display") for n in (1, 2)]
    # The service runs the builder beside it.
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    for program in programs:
        shutil.copy(program, bin_dir)
    vexwatch = os.path.join(bin_dir, os.path.basename(programs[0]))
    # The emulator's mount line, a Windows path in quotes.
    said = subprocess.run([*wine, vexwatch, "--drive-views", "--dos-files", "C:\\NODE1",
                           windows(os.path.join(c, "NODE1.CFG"))], env=env, capture_output=True, timeout=60, cwd=work)
    mount = 'mount D "%s"' % windows(os.path.join(c, "NODE1.CFG.view"))
    if said.returncode != 0 or ("  " + mount + "\r\n").encode() not in said.stdout:
        raise Failure("--dos-files printed no %r:\n%s" % (mount, (said.stdout + said.stderr).decode(errors="replace")))
    service = subprocess.Popen([*wine, vexwatch, "--drive-views", "--log", windows(log_path),
                                windows(os.path.join(c, "NODE1.CFG")), windows(os.path.join(c, "NODE2.CFG"))],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    log = lambda: read(log_path).decode(errors="replace") if os.path.exists(log_path) else ""
    try:
        wait_for("'serving 2 nodes' in the log", lambda: "serving 2 nodes" in log())
        for view in views:
            wait_for("NEWS.BBS in " + view, lambda: os.path.exists(os.path.join(view, "NEWS.BBS")))
        linked = [os.stat(os.path.join(v, "NEWS.BBS")).st_ino == os.stat(os.path.join(shared, "NEWS.BBS")).st_ino
                  for v in views]
        for n in (1, 2):
            node = os.path.join(c, "NODE%d" % n)
            write(os.path.join(node, "VEXLOR.REQ"), b"logon\r\n")
            flag = os.path.join(node, "VEXLOR.RDY")
            wait_for("the answer at node %d" % n, lambda: os.path.exists(flag) and read(flag).endswith(b"\r\n"))
            if read(flag) != b"OK\r\n":
                raise Failure("node %d answered %r; the log says:\n%s" % (n, read(flag), log()))

        # The sysop replaces one shared file and changes another in place.
        write(os.path.join(shared, "NEWS.BBS~"), b"new news\r\n")
        os.replace(os.path.join(shared, "NEWS.BBS~"), os.path.join(shared, "NEWS.BBS"))
        with open(os.path.join(shared, "RULES.BBS"), "r+b") as f:
            f.truncate(0)
            f.write(b"new rules, longer\r\n")
        for view in views:
            for name, want in (("NEWS.BBS", b"new news\r\n"), ("RULES.BBS", b"new rules, longer\r\n")):
                path = os.path.join(view, name)
                wait_for("%s renewed in %s" % (name, view), lambda: os.path.exists(path) and read(path) == want, 10)
        if all(linked) and not all(os.stat(os.path.join(v, "NEWS.BBS")).st_ino ==
                                   os.stat(os.path.join(shared, "NEWS.BBS")).st_ino for v in views):
            raise Failure("the replaced NEWS.BBS was not linked again")
    finally:
        service.kill()
        service.wait(10)
    said = log()
    for n, view in zip((1, 2), views):
        menus = sorted(name for name in os.listdir(view) if re.match(r"(MSG|DIRS)\d+\.BBS$", name))
        if len(menus) != 2:
            raise Failure("node %d's view holds %s; the log says:\n%s" % (n, sorted(os.listdir(view)), said))
        if not re.search(r"NODE%d\.CFG: user \d+, level \d+, menus %s %s, status 0, " % (n, menus[1], menus[0]), said):
            raise Failure("no build line for node %d:\n%s" % (n, said))
    if sorted(os.listdir(shared)) != ["NEWS.BBS", "RULES.BBS"]:
        raise Failure("the shared display directory holds %s" % sorted(os.listdir(shared)))
    if "view's own folder" in said:
        raise Failure("the service said:\n" + said)
    return "hard links" if all(linked) else "copies" if not any(linked) else "both"


def main():
    if len(sys.argv) < 5:
        print(__doc__)
        return 2
    programs, mkbbs, wine = sys.argv[1:3], sys.argv[3], sys.argv[4:]
    failures = []
    # The display drive on the board's volume, and on a memory file system.
    for where in (tempfile.gettempdir(), "/dev/shm"):
        if not os.path.isdir(where):
            print("SKIP: no %s here" % where)
            continue
        work = tempfile.mkdtemp(prefix="vexwatch-drives-")
        d = tempfile.mkdtemp(prefix="vexwatch-drive-d-", dir=where)
        want = "hard links" if os.stat(d).st_dev == os.stat(work).st_dev else "copies"
        try:
            got = serve(wine, programs, mkbbs, work, d)
            print("display drive in %s: the views hold %s" % (where, got))
            if got != want:
                failures.append("display drive in %s: the views hold %s, not %s" % (where, got, want))
        except (Failure, subprocess.TimeoutExpired) as e:
            failures.append("display drive in %s: %s" % (where, e))
        finally:
            shutil.rmtree(work, ignore_errors=True)
            shutil.rmtree(d, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f)
    if failures:
        return 1
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
