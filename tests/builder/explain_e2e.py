#!/usr/bin/env python3
"""vexlor --explain and --preview on sample boards made by mkbbs.

For each board, order and caller (user number and level), on one copy of
the board:
  - --preview writes the two menus into a folder, and nothing else changes
    in the whole tree; its console and status are a run's;
  - --explain --json changes nothing at all.
On a second copy, with a QUAREL.SYS written for the same caller, a plain
run writes its menus. Then:
  - the preview's menus are byte for byte the run's;
  - the explanation's listed entries are the run's menu entries, in the
    menu's order (down the left column, then the right);
  - every entry of both catalogs is explained once, and its rule is the one
    that applies to its raw records in MCONF.DAT, FAREA.DAT and USERS.SUP.
Then a table of bad options: status 2, one line on standard error, and the
tree unchanged.

Usage: explain_e2e.py --vexlor PATH --mkbbs PATH [--wrap COMMAND]
With --wrap (wine's loader, for the Windows build) the programs run under it.
"""

import argparse
import hashlib
import json
import os
import pty
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

OPTIONS = None
CONFIG_SORT_OFFSET = 255  # sortConferences, then sortFileAreas, little-endian words

# mkbbs options: a hand-made board, then made-up ones with restricted entries
# (value 1, and 2 which restricts nothing), flags 0, 1 and 2, and levels on
# both sides of the callers'.
BOARDS = [
    ["--conferences", "30", "--areas", "40", "--users", "6"],
    ["--conferences", "300", "--areas", "500", "--users", "12", "--names", "random", "--seed", "5"],
    ["--conferences", "60", "--areas", "90", "--users", "8", "--names", "equal", "--seed", "9"],
]
# (sortConferences, sortFileAreas)
SORTS = [(2, 1), (1, 0), (0, 1)]
# (user number, level text): the sysop, callers of low and middle levels, a
# level with a fraction and one with a leading blank (kept in the menu
# names), and the last user.
CALLERS = [(1, "110"), (4, "20"), (6, "10"), (3, "10.5"), (2, " 50")]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def programs():
    return shlex.split(OPTIONS.wrap) if OPTIONS.wrap else []


def on_command_line(name):
    """The tree's folder or file `name` as the command line names it: the DOS
    path C:\\name; for the Windows build, whose command-line files are
    Windows paths and whose trees sit where no drive C: maps, the path from
    the tree, the folder it runs in."""
    return name if OPTIONS.wrap else "C:\\" + name


def run(program, args, tree):
    env = dict(os.environ, VEXLOR_DRIVE_C=tree)
    return subprocess.run([*programs(), program, *args], cwd=tree, env=env, capture_output=True, timeout=60)


def snapshot(tree):
    """Every file and folder under the tree, with a digest of each file."""
    seen = {}
    for folder, dirs, files in os.walk(tree):
        for d in dirs:
            seen[os.path.relpath(os.path.join(folder, d), tree)] = "folder"
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as data:
                seen[os.path.relpath(path, tree)] = hashlib.sha256(data.read()).hexdigest()
    return seen


def make_board(options, tree, sorts):
    made = subprocess.run([*programs(), OPTIONS.mkbbs, *options, "--config", os.path.join(tree, "vexlor.cfg"), tree],
                          capture_output=True, timeout=60)
    check(made.returncode == 0, f"mkbbs {options}: status {made.returncode}: {made.stderr!r} {made.stdout!r}")
    path = os.path.join(tree, "vexlor.cfg")
    record = bytearray(open(path, "rb").read())
    struct.pack_into("<hh", record, CONFIG_SORT_OFFSET, *sorts)
    open(path, "wb").write(record)


def node_file(user, level):
    lines = [str(user), "Sample Caller", "Springfield", level] + [str(i) for i in range(5, 21)]
    return "".join(line + "\r\n" for line in lines).encode()


def level_number(text):
    """Line 4 read as the host reads a number: blanks ignored."""
    return float(text.replace(" ", ""))


def raw_entries(tree, user):
    """(kind, record number) -> (level, restricted, flag), from the raw files."""
    mconf = open(os.path.join(tree, "MWORK", "MCONF.DAT"), "rb").read()
    farea = open(os.path.join(tree, "MWORK", "FAREA.DAT"), "rb").read()
    users = open(os.path.join(tree, "MWORK", "USERS.SUP"), "rb").read()
    nc, na = len(mconf) // 256, len(farea) // 1280
    block = 10 * nc + 2 * na
    start = (user - 1) * block

    def word(at):
        return struct.unpack_from("<H", users, at)[0] if at + 2 <= len(users) else 0

    entries = {}
    for k in range(nc):
        level, = struct.unpack_from("<h", mconf, 256 * k)
        restricted, = struct.unpack_from("<H", mconf, 256 * k + 10)
        entries["conferences", k + 1] = (level, restricted, word(start + 10 * k + 2))
    for k in range(na):
        level, restricted = struct.unpack_from("<hH", farea, 1280 * k)[0], struct.unpack_from("<H", farea, 1280 * k + 4)[0]
        entries["fileAreas", k + 1] = (level, restricted, word(start + 10 * nc + 2 * k))
    return entries


def expected_rule(level, restricted, flag, caller_level):
    """(rule, listed) by the host's rule: only restricted 1 restricts; its
    flag 1 grants, 0 denies, any other value leaves it to the level."""
    admits = level <= caller_level
    if restricted != 1:
        return "level", admits
    if flag == 0:
        return "restricted-denied", False
    if flag == 1:
        return "restricted-granted", True
    return "restricted-by-level", admits


def menu_numbers(menu):
    """The record numbers of a menu in its order: its left column top to
    bottom, then its right column."""
    if menu.startswith(b"@CLS@\r\n"):
        menu = menu[7:]
    rows = [row for row in menu.split(b"\r\n") if row]
    left, right = [], []
    for row in rows:
        numbers = [int(n) for n in re.findall(rb"@X..\s*(-?\d+) - @X..", row)]
        left.append(numbers[0])
        right.extend(numbers[1:])
    return left + right


def explained(tree, user, level):
    r = run(OPTIONS.vexlor, ["--explain", "--json", "--user", str(user), "--level", level], tree)
    check(r.returncode == 0, f"--explain: status {r.returncode}, {r.stderr!r}")
    check(r.stderr == b"", f"--explain: stderr {r.stderr!r}")
    return json.loads(r.stdout.decode("utf-8"))


def check_caller(work, board, sorts, user, level, rules_seen):
    tree, copy = os.path.join(work, "tree"), os.path.join(work, "copy")
    for t in (tree, copy):
        shutil.rmtree(t, ignore_errors=True)
        os.makedirs(t)
    make_board(board, tree, sorts)
    os.makedirs(os.path.join(tree, "PREVIEW"))
    shutil.copytree(tree, copy, dirs_exist_ok=True)
    menus = [f"MSG{level}.BBS", f"DIRS{level}.BBS"]

    before = snapshot(tree)
    preview = run(OPTIONS.vexlor, ["--preview", on_command_line("PREVIEW"), "--user", str(user), "--level", level], tree)
    check(preview.returncode == 0, f"--preview: status {preview.returncode}, {preview.stderr!r}")
    after = snapshot(tree)
    added = {os.path.join("PREVIEW", m) for m in menus}
    check(set(after) == set(before) | added and all(after[p] == before[p] for p in before),
          f"--preview changed more than its menus: {sorted(set(after) ^ set(before))}")

    x = explained(tree, user, level)
    check(snapshot(tree) == after, "--explain changed the tree")

    with open(os.path.join(copy, "NODE1", "QUAREL.SYS"), "wb") as f:
        f.write(node_file(user, level))
    real = run(OPTIONS.vexlor, [], copy)
    check(real.returncode == 0, f"run: status {real.returncode}, {real.stderr!r}")
    check(preview.stdout == real.stdout, f"consoles differ: {preview.stdout!r} against {real.stdout!r}")
    for m in menus:
        ours = open(os.path.join(tree, "PREVIEW", m), "rb").read()
        theirs = open(os.path.join(copy, "DISPLAY", m), "rb").read()
        check(ours == theirs, f"{m}: the preview's menu differs from the run's")

    caller_level = level_number(level)
    check(x["user"] == user and x["level"] == caller_level and x["levelText"] == level, f"caller {x['user']}")
    raw = raw_entries(copy, user)
    numbered = set()
    for kind, menu in (("conferences", menus[0]), ("fileAreas", menus[1])):
        entries = x[kind]["entries"]
        listed = [e["number"] for e in entries if e["listed"]]
        check([e["menuPosition"] for e in entries if e["listed"]] == list(range(1, len(listed) + 1)),
              f"{kind}: menu positions out of order")
        check(listed == menu_numbers(open(os.path.join(copy, "DISPLAY", menu), "rb").read()),
              f"{kind}: the listed entries are not the menu's, in its order")
        for e in entries:
            key = (kind, e["number"])
            check(key in raw and key not in numbered, f"{key}: explained twice or not a record")
            numbered.add(key)
            level_, restricted, flag = raw[key]
            rule, listed_ = expected_rule(level_, restricted, flag, caller_level)
            check((e["level"], e["restricted"], e["flag"]) == (level_, restricted, flag),
                  f"{key}: explained from {e}, the records hold {raw[key]}")
            check((e["rule"], e["listed"]) == (rule, listed_), f"{key}: {e}, expected {rule} listed={listed_}")
            words = e["why"]
            if rule in ("level", "restricted-by-level"):
                check(("at most the caller's" if listed_ else "above the caller's") in words, f"{key}: {words}")
            if rule == "restricted-denied":
                check("flag 0 denies" in words, f"{key}: {words}")
            if rule == "restricted-granted":
                check("granted by the caller's flag 1" in words, f"{key}: {words}")
            rules_seen.add((rule, level_ <= caller_level))
    check(numbered == set(raw), "some entries are not explained")


def check_text_form(work):
    """The text form lists the same entries in the same order as the JSON."""
    tree = os.path.join(work, "text")
    os.makedirs(tree)
    make_board(BOARDS[0], tree, SORTS[0])
    x = explained(tree, 4, "20")
    r = run(OPTIONS.vexlor, ["--explain", "--user", "4", "--level", "20"], tree)
    check(r.returncode == 0, f"--explain: {r.stderr!r}")
    lines = r.stdout.split(b"\n")
    check(all(len(line) <= 80 for line in lines), "a line wider than 80 columns")
    numbers = [int(m.group(1)) for line in lines if (m := re.fullmatch(rb" {0,6}(\d+)  .*", line))]
    expected = [e["number"] for kind in ("conferences", "fileAreas") for e in x[kind]["entries"]]
    check(numbers == expected, f"text entries {numbers}, JSON {expected}")
    # Not a terminal: the name's bytes as they are.
    check(b"Caf\x82 Chat" in r.stdout, "the code page 850 name is not shown as its bytes")
    if not OPTIONS.wrap:
        # On a terminal: UTF-8.
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(tree)
            os.environ["VEXLOR_DRIVE_C"] = tree
            os.execv(OPTIONS.vexlor, [OPTIONS.vexlor, "--explain", "--user", "4", "--level", "20"])
        shown = b""
        while True:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
        os.waitpid(pid, 0)
        check("Café Chat".encode() in shown, "on a terminal the name is not shown in UTF-8")


# args, what stderr says, whether the banner and the trap line come first
# (or the trap's own line for a code it knows)
def errors():
    here = on_command_line
    return [
        (["--explain", "--user", "0"], "--user \"0\" is not a user number", False),
        (["--explain", "--user", "x3"], "is not a user number", False),
        (["--explain", "--user", "7"], "user 7 (--user) is past the end of the file", False),
        (["--preview", here("PREVIEW"), "--user", "7"], "user 7 (--user) is past the end of the file", True),
        (["--explain", "--level", "1\\0"], "which no menu file name may hold", False),
        (["--explain", "--level", "abc"], "--level \"abc\" is not a number", False),
        (["--explain", "--level", "20x"], "is not a number", False),
        (["--preview", here("NOWHERE")], "checking the preview folder " + here("NOWHERE"), True),
        (["--preview", here("NODE1\\QUAREL.SYS")], "it is a file, not a folder", True),
        (["--preview"], "--preview needs a value", False),
        (["--user", "3"], "go with --explain or --preview", False),
        (["--explain", "--preview", here("PREVIEW")], "not both", False),
        (["--preview", here("PREVIEW"), "--json"], "--json goes with --explain", False),
        (["--preview-fd", "3"], "--preview-fd N goes with --preview DIR", False),
        (["--preview", here("PREVIEW"), "--preview-fd", "x3"], "--preview-fd \"x3\" is not a descriptor's number",
         False),
        (["--preview", here("PREVIEW"), "--preview-fd", "999"], "999 is not open", "Bad file name or number"),
    ]


def link_errors():
    """Where links can be made: a preview never writes through one."""
    return [] if windows() else [(["--preview", on_command_line("LINKED")], "a link, not a folder", True)]


def windows():
    return "wine" in OPTIONS.wrap


def check_errors(work):
    tree = os.path.join(work, "errors")
    os.makedirs(tree)
    make_board(BOARDS[0], tree, SORTS[0])  # 6 users
    os.makedirs(os.path.join(tree, "PREVIEW"))
    if not windows():
        os.symlink("PREVIEW", os.path.join(tree, "LINKED"))
    before = snapshot(tree)
    problems = []
    for args, says, trapped in errors() + link_errors():
        r = run(OPTIONS.vexlor, args, tree)
        err = r.stderr.decode("latin-1")
        console = r.stdout.decode("latin-1")
        good = (r.returncode == 2 and err.startswith("vexlor: ") and err.count("\n") == 1 and says in err
                and (console.endswith((trapped if isinstance(trapped, str) else "An unexpected FATAL error has occurred.")
                                      + "\r\n") if trapped else console == ""))
        if not good:
            problems.append(f"{args}: status {r.returncode}, stdout {console!r}, stderr {err!r}")
        if snapshot(tree) != before:
            problems.append(f"{args}: changed the tree")
    check(not problems, "\n  ".join(problems))


def check_handed_folder(work):
    """--preview-fd: the menus go into the folder handed down open, whatever
    DIR names by then; nothing goes where DIR names."""
    tree = os.path.join(work, "handed")
    os.makedirs(os.path.join(tree, "PREVIEW"))
    os.makedirs(os.path.join(tree, "HANDED"))
    make_board(BOARDS[0], tree, SORTS[0])
    handed = os.open(os.path.join(tree, "HANDED"), os.O_RDONLY | os.O_DIRECTORY)
    try:
        env = dict(os.environ, VEXLOR_DRIVE_C=tree)
        r = subprocess.run([*programs(), OPTIONS.vexlor, "--preview", on_command_line("PREVIEW"), "--preview-fd",
                            str(handed),
                            "--user", "4", "--level", "20"], cwd=tree, env=env, capture_output=True, timeout=60,
                           pass_fds=(handed,))
    finally:
        os.close(handed)
    check(r.returncode == 0, f"--preview-fd: status {r.returncode}, {r.stderr!r}")
    check(sorted(os.listdir(os.path.join(tree, "HANDED"))) == ["DIRS20.BBS", "MSG20.BBS"], "not in the handed folder")
    check(os.listdir(os.path.join(tree, "PREVIEW")) == [], "written where DIR names")


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexlor", required=True)
    parser.add_argument("--mkbbs", required=True)
    parser.add_argument("--wrap", default="")
    OPTIONS = parser.parse_args()
    OPTIONS.vexlor, OPTIONS.mkbbs = os.path.abspath(OPTIONS.vexlor), os.path.abspath(OPTIONS.mkbbs)
    failures = 0
    rules_seen = set()
    with tempfile.TemporaryDirectory(prefix="vexlor-explain-") as work:
        cases = [(f"board {b} sorts {s} caller {c}", lambda b=b, s=s, c=c: check_caller(work, BOARDS[b], s, *c, rules_seen))
                 for b in range(len(BOARDS)) for s in SORTS for c in CALLERS]
        cases.append(("text form", lambda: check_text_form(work)))
        cases.append(("bad options", lambda: check_errors(work)))
        if not windows():
            cases.append(("a folder handed down", lambda: check_handed_folder(work)))
        for name, case in cases:
            try:
                case()
                problem = None
            except (Failure, subprocess.TimeoutExpired, json.JSONDecodeError) as e:
                problem = str(e)
            if problem:
                print(f"FAIL {name}\n  {problem}")
                failures += 1
    # The boards must show every rule on both sides of the caller's level.
    every = {(r, a) for r in ("level", "restricted-denied", "restricted-granted", "restricted-by-level")
             for a in (True, False)}
    if rules_seen != every:
        print(f"FAIL the boards do not show every rule: missing {sorted(every - rules_seen)}")
        failures += 1
    print(f"{len(cases)} cases, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
