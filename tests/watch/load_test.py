#!/usr/bin/env python3
"""vexwatch under load: many nodes (eight unless told) logging callers on at once.

A simulated host on the Linux side writes, for every node, the same files
the host and VEXLOR.BAT write from DOS: QUAREL.SYS a line at a time (now in
one open, now as one open and close per line, as a DOS batch appends), then
the request, then it waits for the ready flag as the wait program does and
"shows" the two menus at once. Four nodes share one display directory (their
callers' level texts differ, as 020 and 0020 name different menus); the
others have one each. Every request must be answered within the wait, with "OK",
and every caller must be shown their own menus, byte for byte the ones the
builder writes for them by hand. At the end no temporary file may be left.

Usage: load_test.py VEXWATCH VEXLOR MKBBS [--seconds N] [--nodes N]
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import board_user
import programs
import service_process

SHARED = 4          # nodes 1..4 share C:\DISPLAY
WAIT_SECONDS = 5.0  # the batch's wait
RECORD_NODE_DIR, RECORD_DISPLAY_DIR, FIELD = 83, 164, 81


def field(text):
    return text.encode("ascii").ljust(FIELD, b" ")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def level_text(node, level):
    """Callers at the shared nodes carry leading zeros, one more per node."""
    return "0" * node + level if node <= SHARED else level


def display_of(board, node):
    return os.path.join(board, "DISPLAY") if node <= SHARED else os.path.join(board, "N%d" % node, "DISPLAY")


class Host(threading.Thread):
    """One node's logons, one after another, until `until`."""

    def __init__(self, board, node, callers, expected, until, seed):
        super().__init__(daemon=True)
        self.board, self.node, self.callers, self.expected, self.until = board, node, callers, expected, until
        self.rng = random.Random(seed)
        self.dir = os.path.join(board, "NODE%d" % node)
        self.logons, self.latencies, self.failures = 0, [], []

    def write_node_file(self, data):
        lines = data.split(b"\r\n")[:-1]
        path = os.path.join(self.dir, "QUAREL.SYS")
        if self.rng.random() < 0.5:
            with open(path, "wb", buffering=0) as f:
                for line in lines:
                    f.write(line + b"\r\n")
        else:
            open(path, "wb").close()
            for line in lines:
                with open(path, "ab", buffering=0) as f:
                    f.write(line + b"\r\n")

    def run(self):
        flag = os.path.join(self.dir, "VEXLOR.RDY")
        request = os.path.join(self.dir, "VEXLOR.REQ")
        while time.time() < self.until:
            user, level, node_file = self.rng.choice(self.callers)
            self.write_node_file(node_file)
            try:
                os.remove(flag)
            except FileNotFoundError:
                pass
            asked = time.monotonic()
            with open(request, "wb") as f:
                f.write(b"logon\r\n")
            answer = None
            while time.monotonic() - asked < WAIT_SECONDS:
                try:
                    answer = read(flag)
                    break
                except FileNotFoundError:
                    time.sleep(0.001)
            self.logons += 1
            if answer is None:
                self.failures.append("node %d: no answer in %.0f s" % (self.node, WAIT_SECONDS))
                continue
            self.latencies.append((time.monotonic() - asked) * 1000)
            if answer != b"OK\r\n":
                self.failures.append("node %d: the flag says %r" % (self.node, answer))
                continue
            shown = [read(os.path.join(display_of(self.board, self.node), p + level + ".BBS"))
                     for p in ("MSG", "DIRS")]
            if shown != self.expected[(user, level)]:
                self.failures.append("node %d: user %d (level %s) was shown another caller's menu"
                                     % (self.node, user, level))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("vexwatch")
    parser.add_argument("vexlor")
    parser.add_argument("mkbbs")
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--nodes", type=int, default=8)
    args = parser.parse_args()
    nodes = args.nodes
    vexwatch, vexlor, mkbbs = (os.path.abspath(p) for p in (args.vexwatch, args.vexlor, args.mkbbs))
    run_vexwatch, run_vexlor, run_mkbbs = programs.commands(vexwatch, vexlor, mkbbs)

    work = tempfile.mkdtemp(prefix="vexwatch-load-")
    watcher = None
    try:
        board = os.path.join(work, "c")
        os.makedirs(board)
        summary = subprocess.run([*run_mkbbs, "--summary", "."], cwd=board, check=True,
                                 capture_output=True, text=True).stdout
        users = {int(m.group(1)): m.group(2) for m in
                 re.finditer(r"^user (\d+) conferences \d+ areas \d+ level (\d+)$", summary, re.M)}
        record = read(os.path.join(board, "VEXLOR.CFG"))
        os.remove(os.path.join(board, "VEXLOR.CFG"))
        configs = []
        for node in range(1, nodes + 1):
            os.makedirs(os.path.join(board, "NODE%d" % node), exist_ok=True)
            os.makedirs(display_of(board, node), exist_ok=True)
            display = "C:\\DISPLAY" if node <= SHARED else "C:\\N%d\\DISPLAY" % node
            r = (record[:RECORD_NODE_DIR] + field("C:\\NODE%d" % node) + field(display)
                 + record[RECORD_DISPLAY_DIR + FIELD:])
            configs.append(os.path.join(board, "NODE%d.CFG" % node))
            with open(configs[-1], "wb") as f:
                f.write(r)

        # Every caller a node can have, and their menus built by hand.
        scratch = os.path.join(work, "scratch")
        callers = {node: [] for node in range(1, nodes + 1)}
        expected = {}
        for node in range(1, nodes + 1):
            for user, level in users.items():
                text = level_text(node, level)
                if (user, text) not in expected:
                    shutil.rmtree(scratch, ignore_errors=True)
                    os.makedirs(scratch)
                    subprocess.run([*run_mkbbs, "--caller", str(user), "--level", text, "."], cwd=scratch,
                                   check=True, stdout=subprocess.DEVNULL)
                    env = dict(os.environ, VEXLOR_DRIVE_C=scratch)
                    subprocess.run([*run_vexlor, "VEXLOR.CFG"], cwd=scratch, env=env, check=True,
                                   stdout=subprocess.DEVNULL)
                    expected[(user, text)] = [read(os.path.join(scratch, "DISPLAY", p + text + ".BBS"))
                                              for p in ("MSG", "DIRS")]
                    node_file = read(os.path.join(scratch, "NODE1", "QUAREL.SYS"))
                    expected_node_files = node_file
                else:
                    expected_node_files = None
                callers[node].append((user, text, expected_node_files))
        # Fill in node files for combinations first made at another node.
        node_files = {}
        for node in callers:
            for user, text, data in callers[node]:
                if data is not None:
                    node_files[(user, text)] = data
        for node in callers:
            callers[node] = [(u, t, node_files[(u, t)]) for u, t, _ in callers[node]]

        env = dict(os.environ, VEXLOR_DRIVE_C=board,
                   PATH=os.path.dirname(vexlor) + os.pathsep + os.environ.get("PATH", ""))
        board_user.give(board)
        log_path = os.path.join(work, "vexwatch.log")
        try:
            watcher = service_process.start(run_vexwatch + configs, log_path, env=env)
        except service_process.NotServing as e:
            print("FAIL: vexwatch did not start: %s" % e)
            return 1

        until = time.time() + args.seconds
        hosts = [Host(board, node, callers[node], expected, until, seed=node) for node in range(1, nodes + 1)]
        for h in hosts:
            h.start()
        for h in hosts:
            h.join(args.seconds + 30)
        status = watcher.stop(seconds=15)

        failures = [f for h in hosts for f in h.failures]
        if status != 0:
            failures.append("vexwatch ended with status %s on SIGTERM" % status)
        if any(h.is_alive() for h in hosts):
            failures.append("a simulated host never finished")
        allowed = re.compile(r"^(QUAREL\.SYS|VEXLOR\.RDY|(MSG|DIRS)\d+\.BBS)$")
        for root, dirs, files in os.walk(board):
            if root.startswith(os.path.join(board, "MWORK")):
                continue
            for name in files:
                if root != board and not allowed.match(name):
                    failures.append("left behind: " + os.path.relpath(os.path.join(root, name), board))
        text = read(log_path).decode(errors="replace")
        if " status 0," not in text or re.search(r"status [^0]", text):
            failures.append("builds that did not end well:\n" +
                            "\n".join(l for l in text.splitlines() if re.search(r"status [^0]", l))[:2000])

        logons = sum(h.logons for h in hosts)
        latencies = sorted(l for h in hosts for l in h.latencies)
        builds = len(re.findall(r" status \d+,", text))
        if latencies:
            print("%d nodes for %.0f s: %d logons (%.0f a second), %d builds; request to flag: "
                  "median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms"
                  % (nodes, args.seconds, logons, logons / args.seconds, builds,
                     statistics.median(latencies), latencies[int(len(latencies) * 0.99) - 1] if len(latencies) > 1
                     else latencies[0], latencies[-1]))
        if failures:
            for f in failures[:20]:
                print("FAIL: " + f)
            if len(failures) > 20:
                print("... and %d more" % (len(failures) - 20))
            print("0 passed, 1 failed")
            return 1
        print("1 passed, 0 failed")
        return 0
    finally:
        if watcher:
            watcher.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
