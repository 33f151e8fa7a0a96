#!/usr/bin/env python3
"""The README's many-node part, run as the README shows it.

The shell blocks after the README's "many-nodes" markers are taken as they
stand; only their settings (`board=`, `nodes=`) and the board's place
(/srv/bbs, and /etc/vexlor for the units' settings) are pointed at a sample
board of four nodes that mkbbs writes laid out as the README's set-up
(--nodes 4 --layout quarel).

- The loop must leave four records that `vexcfg --show` prints with their
  own node directories and the template's other fields, and four DOS
  folders. Where dosbox is installed, a headless DOSBox then logs a caller
  on at each node through those folders while vexwatch serves the four
  records: each node shows the menus of its own caller.
- The units' block, with `sudo` and `systemctl` standing in, writes nodes
  1 and 2's settings files into an installation of the build. The units
  installed there pass `systemd-analyze verify` (where it is installed), and
  their command lines, taken from the units and the settings files as
  systemd would expand them, run the service and both nodes' emulators in
  DOSBox: two callers of one level with different grants, one at each node,
  logging on together, are each shown their own menus every time.
- The script without systemd runs the service and both nodes' emulators; a
  node's emulator that is killed is started again, and Ctrl-C ends them
  all, the service's log in its file.

Usage: readme_many_nodes.py README MKBBS VEXCFG VEXWATCH VEXLOR CMAKE BUILD
"""
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "watch"))
import board_user  # noqa: E402
import service_process  # noqa: E402
from board_files import DOSBOX_ENV, crlf, dosbox_conf, put_flag  # noqa: E402
from watch_files import read  # noqa: E402

LOOP, UNITS, SCRIPT = "many-nodes loop", "many-nodes units", "many-nodes script"
NODES = 4
RUN_NODES = 2   # the nodes whose emulators the units and the script run
LOGONS = 10     # per node, through the units' command lines
# PATH as systemd gives a system service.
SERVICE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
TEMPLATE_FIELDS = ("display = C:\\QUAREL\\DISPLAY\n"
                   "conf-number = Yellow\nconf-text = Light Cyan\nfile-number = Light Red\n"
                   "file-text = Bright White\nclear-screen = Yes\nsort-conferences = By Network\n"
                   "sort-file-areas = Yes\n")


class Failure(Exception):
    pass


def readme_block(readme, marker):
    """The shell block after the marker, without the list's indentation."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().split("\n")
    starts = [i for i, line in enumerate(lines) if marker + ":" in line]
    if len(starts) != 1:
        raise Failure("%s: %d lines carry the marker %r, not one" % (readme, len(starts), marker))
    i = starts[0] + 1
    fence = lines[i] if i < len(lines) else ""
    if fence.strip() != "```sh":
        raise Failure("%s: the marker %r is not followed by a ```sh block" % (readme, marker))
    indent = fence[:len(fence) - len(fence.lstrip())]
    block = []
    for line in lines[i + 1:]:
        if line.strip() == "```":
            return "\n".join(block) + "\n"
        block.append(line[len(indent):] if line.startswith(indent) else line)
    raise Failure("%s: the block after %r does not end" % (readme, marker))


def set_setting(script, name, value):
    """The block with its `name=` line given `value`."""
    pattern = re.compile(r"^%s=.*$" % name, re.M)
    if len(pattern.findall(script)) != 1:
        raise Failure("the block has no single '%s=' line to point at the test's board:\n%s" % (name, script))
    return pattern.sub(lambda _: "%s=%s" % (name, shlex.quote(value)), script)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=60, **kwargs)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("VEXLOR_DRIVE_")}
    env.update(extra)
    return env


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
    try:
        watcher = service_process.start([vexwatch, *configs], log_path, env=env)
    except service_process.NotServing as e:
        raise Failure("vexwatch did not start: %s" % e)
    try:
        denv = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        subprocess.run(["timeout", "-k", "5", "90", dosbox, "-noconsole", "-conf", conf], env=denv,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=work)
    finally:
        watcher.stop()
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


# --- systemd's reading of the units, as far as these units need it ---------

def unit_settings(path):
    """Every `Key=value` of a unit file, in order, as (key, value) pairs."""
    pairs = []
    with open(path, encoding="utf-8") as f:
        for line in f.read().replace("\\\n", " ").split("\n"):
            line = line.strip()
            if line and line[0] not in "#;[" and "=" in line:
                key, value = line.split("=", 1)
                pairs.append((key.strip(), value.strip()))
    return pairs


def specifiers(text, instance):
    """The unit's %i and %% in `text`; any other specifier is a fault here."""
    def one(m):
        if m.group(1) in "iI":
            return instance
        if m.group(1) == "%":
            return "%"
        raise Failure("a specifier this test does not know: %" + m.group(1))
    return re.sub(r"%(.)", one, text)


def environment_file(path):
    """The assignments of an environment file as systemd reads it."""
    env = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line or line[0] in "#;":
                continue
            if "=" not in line:
                raise Failure("%s: not an assignment: %r" % (path, line))
            key, value = (part.strip() for part in line.split("=", 1))
            if len(value) >= 2 and value[0] == value[-1] and value[0] in "'\"":
                value = value[1:-1]
            env[key] = value
    return env


def unit_command(unit, instance, base_env):
    """ExecStart of the unit as systemd runs it: its argument list and its
    environment (`base_env`, then Environment=, then each EnvironmentFile=
    in order), ${NAME} replaced and a lone $NAME split at blanks."""
    env = dict(base_env)
    exec_start = None
    for key, value in unit_settings(unit):
        value = specifiers(value, instance)
        if key == "Environment":
            env.update(word.split("=", 1) for word in shlex.split(value))
        elif key == "EnvironmentFile":
            optional = value.startswith("-")
            path = value.lstrip("-")
            if os.path.exists(path) or not optional:
                if not os.path.exists(path):
                    raise Failure("%s: no environment file %s" % (os.path.basename(unit), path))
                env.update(environment_file(path))
        elif key == "ExecStart":
            exec_start = value
    if not exec_start or exec_start[0] in "-@+!:":
        raise Failure("%s: no plain ExecStart= (%r)" % (unit, exec_start))
    argv = []
    for word in shlex.split(exec_start):
        lone = re.fullmatch(r"\$([A-Za-z_][A-Za-z0-9_]*)", word)
        if lone:
            argv += env.get(lone.group(1), "").split()
        else:
            argv.append(re.sub(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\}", lambda m: env.get(m.group(1), ""), word))
    return argv, env


# --- the units and the script, run --------------------------------------------

def in_place(script, work, etc):
    """A README block pointed at the test's board: /srv/bbs is `work`, and
    /etc/vexlor the installation's `etc`; it runs nodes 1 and 2."""
    return set_setting(script, "nodes", str(RUN_NODES)).replace("/etc/vexlor", etc).replace("/srv/bbs", work)


def node_conf(work, board, node):
    """Node `node`'s DOSBox configuration: the board as C:, its host's
    logon batch HOSTn.BAT, and the end of the emulator with the host's."""
    path = os.path.join(work, "node%d.conf" % node)
    dosbox_conf(path, board, batch="C:\\HOST%d.BAT" % node)
    return path


def wait_until(check, seconds, what, log_path=None):
    deadline = time.time() + seconds
    while not check():
        if time.time() > deadline:
            said = read(log_path).decode(errors="replace") if log_path and os.path.exists(log_path) else ""
            raise Failure("timed out waiting for %s\n%s" % (what, said))
        time.sleep(0.02)


def logon_lines(node, level, capture):
    """A logon at `node` as its host makes it, and the two menus shown,
    copied to C:\\CAPn\\M`capture`.BBS and D`capture`.BBS."""
    return ["COPY C:\\CALLERS\\U%d.SYS C:\\QUAREL\\NODE%d\\QUAREL.SYS >NUL" % (node, node),
            "CALL C:\\VEXLOR\\NODE%d\\VEXLOR.BAT" % node,
            "COPY C:\\QUAREL\\DISPLAY\\MSG%s.BBS C:\\CAP%d\\M%s.BBS >NUL" % (level, node, capture),
            "COPY C:\\QUAREL\\DISPLAY\\DIRS%s.BBS C:\\CAP%d\\D%s.BBS >NUL" % (level, node, capture)]


def wait_lines(node, name):
    """The wait program as messenger: it writes C:\\T\\ATname.TXT and waits
    for C:\\T\\GOname.TXT."""
    return ["C:\\VEXLOR\\NODE%d\\VEXWAIT.COM C:\\T\\GO%s.TXT C:\\T\\AT%s.TXT 30" % (node, name, name)]


def fresh_folders(board):
    for name in ["T"] + ["CAP%d" % n for n in range(1, RUN_NODES + 1)]:
        shutil.rmtree(os.path.join(board, name), ignore_errors=True)
        os.makedirs(os.path.join(board, name))
        board_user.give(os.path.join(board, name))


def own_menus(board, vexlor, work, node, level):
    """The two menus the builder writes for node `node`'s caller, run by
    hand on a copy of the board's catalogs."""
    scratch = os.path.join(work, "scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.copytree(os.path.join(board, "QUAREL", "MWORK"), os.path.join(scratch, "QUAREL", "MWORK"))
    os.makedirs(os.path.join(scratch, "QUAREL", "NODE%d" % node))
    os.makedirs(os.path.join(scratch, "QUAREL", "DISPLAY"))
    os.makedirs(os.path.join(scratch, "VEXLOR"))
    shutil.copy(os.path.join(board, "VEXLOR", "NODE%d.CFG" % node), os.path.join(scratch, "VEXLOR"))
    shutil.copy(os.path.join(board, "CALLERS", "U%d.SYS" % node),
                os.path.join(scratch, "QUAREL", "NODE%d" % node, "QUAREL.SYS"))
    built = run([vexlor, "NODE%d.CFG" % node], cwd=os.path.join(scratch, "VEXLOR"),
                env=clean_env(VEXLOR_DRIVE_C=scratch))
    if built.returncode != 0:
        raise Failure("vexlor NODE%d.CFG: %s" % (node, built.stderr.decode(errors="replace")))
    return [read(os.path.join(scratch, "QUAREL", "DISPLAY", p + level + ".BBS")) for p in ("MSG", "DIRS")]


def check_shown(board, node, captures, want):
    for capture in captures:
        for kind, menu in zip("MD", want):
            path = os.path.join(board, "CAP%d" % node, "%s%s.BBS" % (kind, capture))
            if not os.path.exists(path):
                raise Failure("node %d, logon %s: no menu shown" % (node, capture))
            if read(path) != menu:
                raise Failure("node %d, logon %s: the %s menu shown is not its own caller's"
                              % (node, capture, "conference" if kind == "M" else "file-area"))


def install(cmake, build, prefix):
    done = run([cmake, "--install", build, "--prefix", prefix])
    if done.returncode != 0:
        raise Failure("cmake --install: " + done.stderr.decode(errors="replace"))
    return os.path.join(prefix, "lib", "systemd", "system"), os.path.join(prefix, "etc", "vexlor")


def run_units_block(readme, work, board, etc):
    """The README's units block with sudo and systemctl standing in: the
    settings files it writes, and what it asks of systemctl."""
    shims = os.path.join(work, "shims")
    os.makedirs(shims)
    asked = os.path.join(work, "systemctl.txt")
    for name, body in (("sudo", 'exec "$@"'), ("systemctl", 'echo "$*" >>%s' % shlex.quote(asked))):
        with open(os.path.join(shims, name), "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(os.path.join(shims, name), 0o755)
    script = in_place(readme_block(readme, UNITS), work, etc)
    done = run(["sh", "-eu", "-c", script], cwd=work, env=clean_env(PATH=shims + os.pathsep + os.environ["PATH"]))
    if done.returncode != 0:
        raise Failure("the units' block ended with status %d:\n%s\n%s" %
                      (done.returncode, script, done.stderr.decode(errors="replace")))
    for node in range(1, RUN_NODES + 1):
        want = ("VEXLOR_NODE_CONFIG=%s/VEXLOR/NODE%d.CFG\nVEXLOR_NODE_EMULATOR=dosbox -conf %s/node%d.conf\n"
                % (board, node, work, node))
        got = read(os.path.join(etc, "node%d.env" % node)).decode()
        if got != want:
            raise Failure("the units' block wrote node%d.env:\n%s" % (node, got))
    want = "enable --now vexwatch " + " ".join("vexlor-node@%d" % n for n in range(1, RUN_NODES + 1)) + "\n"
    if read(asked).decode() != want:
        raise Failure("the units' block asked systemctl: %r" % read(asked).decode())


# Set only where no namespace can be made, which the recipes do not need.
WHERE_NAMESPACES_FAIL = ("VEXWATCH_VIEWS",)


def settings_as_sampled(sample, work):
    """The sample settings file's commented assignments, as the sysop
    uncomments them, pointed at the test's board."""
    lines = [line[1:] for line in read(sample).decode().splitlines()
             if re.match(r"#[A-Z_]+=", line) and line[1:].split("=")[0] not in WHERE_NAMESPACES_FAIL]
    with open(sample, "w") as f:
        f.write("".join(line.replace("/srv/bbs", work) + "\n" for line in lines))


def verify_units(units):
    analyze = shutil.which("systemd-analyze")
    if not analyze:
        print("systemd-analyze is not installed: the units are not verified")
        return
    said = run([analyze, "verify", "--man=no", os.path.join(units, "vexwatch.service"),
                os.path.join(units, "vexlor-node@1.service")])
    if said.returncode != 0 or said.stdout or said.stderr:
        raise Failure("systemd-analyze verify: " + (said.stdout + said.stderr).decode(errors="replace"))
    print("systemd-analyze verify: the service and a node's unit are sound")


def run_units(readme, cmake, build, work, board, vexlor, dosbox, views):
    """The README's units block, then the service and nodes 1 and 2 as the
    installed units run them."""
    units, etc = install(cmake, build, os.path.join(work, "prefix"))
    run_units_block(readme, work, board, etc)
    verify_units(units)
    settings_as_sampled(os.path.join(etc, "vexwatch.env"), work)
    base = {"PATH": SERVICE_PATH, "HOME": os.environ.get("HOME", "/"), "LANG": "C.UTF-8"}
    service_argv, service_env = unit_command(os.path.join(units, "vexwatch.service"), "", base)

    fresh_folders(board)
    levels = {}
    for node in range(1, RUN_NODES + 1):
        node_conf(work, board, node)
        level = node_callers_levels(board)[node]
        levels[node] = level
        # Both callers' first menus are shown once both builds have ended.
        batch = (["@ECHO OFF"] + logon_lines(node, level, "0")[:2] + wait_lines(node, str(node))
                 + logon_lines(node, level, "0")[2:])
        for i in range(1, LOGONS):
            batch += logon_lines(node, level, str(i))
        with open(os.path.join(board, "HOST%d.BAT" % node), "wb") as f:
            f.write(crlf(batch))

    log_path = os.path.join(work, "units.log")
    emulators = []
    try:
        service = service_process.start(service_argv, log_path, env=service_env, cwd="/")
    except service_process.NotServing as e:
        raise Failure("vexwatch.service's command did not serve: %s" % e)
    with open(log_path, "ab") as log:
        try:
            for node in range(1, RUN_NODES + 1):
                argv, env = unit_command(os.path.join(units, "vexlor-node@.service"), str(node), base)
                emulators.append(subprocess.Popen(argv, env=env, stdout=log, stderr=log, cwd="/"))
            wait_until(lambda: all(os.path.exists(os.path.join(board, "T", "AT%d.TXT" % n))
                                   for n in range(1, RUN_NODES + 1)), 30, "both nodes' first logons", log_path)
            for node in range(1, RUN_NODES + 1):
                put_flag(os.path.join(board, "T", "GO%d.TXT" % node))
            for node, emulator in enumerate(emulators, 1):
                if emulator.wait(60) != 0:
                    raise Failure("node %d's unit command ended with status %d:\n%s"
                                  % (node, emulator.returncode, read(log_path).decode(errors="replace")))
        finally:
            for p in emulators:
                if p.poll() is None:
                    p.send_signal(signal.SIGTERM)
                    p.wait(10)
            service.stop()
    if not views:
        print("no view can be made here: the menus shown through the units are not checked")
        return
    for node in range(1, RUN_NODES + 1):
        check_shown(board, node, [str(i) for i in range(LOGONS)], own_menus(board, vexlor, work, node, levels[node]))
    print("the units' command lines: nodes 1 and 2 in DOSBox, %d logons each, every caller shown their own menus"
          % LOGONS)


def emulator_of(node, session):
    """The process ids of node `node`'s DOSBox in the process group `session`."""
    pids = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.getpgid(int(name)) != session:
                continue
            argv = read("/proc/%s/cmdline" % name).split(b"\0")
        except OSError:
            continue
        if os.path.basename(argv[0]) == b"dosbox" and any(a.endswith(b"node%d.conf" % node) for a in argv):
            pids.append(int(name))
    return pids


def run_script(readme, work, board, vexlor, vexwatch, levels):
    """The README's script: both nodes' emulators run, node 2's is killed
    and comes back, Ctrl-C ends everything."""
    fresh_folders(board)
    for node in range(1, RUN_NODES + 1):
        node_conf(work, board, node)
        batch = ["@ECHO OFF"] + logon_lines(node, levels[node], "") + wait_lines(node, str(node))
        with open(os.path.join(board, "HOST%d.BAT" % node), "wb") as f:
            f.write(crlf(batch))
    log_path = os.path.join(work, "vexwatch.log")
    script = in_place(readme_block(readme, SCRIPT), work, "/nonexistent")
    path = os.pathsep.join([os.path.dirname(vexwatch), os.path.dirname(vexlor), os.environ.get("PATH", "")])
    shell = subprocess.Popen(["sh", "-c", script], cwd=work, env=clean_env(PATH=path), start_new_session=True,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    at = {n: os.path.join(board, "T", "AT%d.TXT" % n) for n in range(1, RUN_NODES + 1)}
    try:
        wait_until(lambda: all(os.path.exists(p) for p in at.values()), 30, "both nodes' logons", log_path)
        wants = {n: own_menus(board, vexlor, work, n, levels[n]) for n in range(1, RUN_NODES + 1)}
        for node in range(1, RUN_NODES + 1):
            check_shown(board, node, [""], wants[node])
        killed = emulator_of(2, shell.pid)
        if len(killed) != 1:
            raise Failure("node 2's emulator is not one process of the script: %s" % killed)
        for name in ("M.BBS", "D.BBS"):
            os.remove(os.path.join(board, "CAP2", name))
        os.remove(at[2])
        os.kill(killed[0], signal.SIGKILL)
        wait_until(lambda: os.path.exists(at[2]), 20, "node 2's emulator to come back", log_path)
        check_shown(board, 2, [""], wants[2])
        if emulator_of(2, shell.pid) == killed:
            raise Failure("node 2's emulator came back as the same process")
        for node in range(1, RUN_NODES + 1):
            put_flag(os.path.join(board, "T", "GO%d.TXT" % node))
        wait_until(lambda: not emulator_of(1, shell.pid) and not emulator_of(2, shell.pid), 20,
                   "both emulators to end with their hosts", log_path)
        shell.send_signal(signal.SIGINT)  # the terminal's Ctrl-C reaches the script's shell
        shell.wait(15)
        deadline = time.time() + 5
        while True:
            try:
                os.killpg(shell.pid, 0)
            except ProcessLookupError:
                break
            if time.time() > deadline:
                raise Failure("processes of the script are left after Ctrl-C")
            time.sleep(0.05)
    finally:
        try:
            os.killpg(shell.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    said = read(log_path).decode(errors="replace")
    if "serving %d nodes" % NODES not in said:
        raise Failure("the service's log holds no start:\n" + said)
    print("the script: node 2's emulator killed and started again, Ctrl-C ended all, the log in its file")


def node_callers_levels(board):
    """node -> the level line of the caller in its QUAREL.SYS (line 4)."""
    levels = {}
    for node in range(1, NODES + 1):
        levels[node] = read(os.path.join(board, "CALLERS", "U%d.SYS" % node)).split(b"\r\n")[3].decode()
    return levels


def views_here(vexwatch, board):
    probe = run([vexwatch, "--run", os.path.join(board, "VEXLOR", "NODE1.CFG"), "--", "true"],
                env=clean_env(VEXLOR_DRIVE_C=board))
    return "can be made here" not in probe.stderr.decode(errors="replace")


def main():
    if len(sys.argv) != 8:
        print(__doc__)
        return 2
    readme = sys.argv[1]
    mkbbs, vexcfg, vexwatch, vexlor, cmake, build = (os.path.abspath(a) for a in sys.argv[2:])
    work = tempfile.mkdtemp(prefix="readme-many-nodes-")
    try:
        board = os.path.join(work, "c")
        made = run([mkbbs, "--nodes", str(NODES), "--layout", "quarel", "--summary", board], cwd=work)
        if made.returncode != 0:
            raise Failure("mkbbs: " + made.stderr.decode(errors="replace"))
        callers = node_callers(made.stdout.decode())
        script = set_setting(set_setting(readme_block(readme, LOOP), "board", board), "nodes", str(NODES))
        path = os.pathsep.join([os.path.dirname(vexcfg), os.path.dirname(vexwatch), os.environ.get("PATH", "")])
        loop = run(["sh", "-eu", "-c", script], cwd=work, env=clean_env(PATH=path))
        if loop.returncode != 0:
            raise Failure("the loop ended with status %d:\n%s\n%s%s" %
                          (loop.returncode, script, loop.stdout.decode(errors="replace"),
                           loop.stderr.decode(errors="replace")))
        check_records(board, vexcfg)
        print("the README's loop made %d records and %d DOS folders" % (NODES, NODES))
        dosbox = shutil.which("dosbox")
        if not dosbox:
            print("dosbox is not installed: the logons through the DOS folders are not tried")
            return 0
        # The sysop made the records; the board is the emulator's user's.
        board_user.give(work)
        dosbox_logons(work, board, callers, vexwatch, vexlor, dosbox)
        # Each node's caller, as mkbbs put them on line: two of one level.
        os.makedirs(os.path.join(board, "CALLERS"))
        for node in range(1, NODES + 1):
            shutil.copy(os.path.join(board, "QUAREL", "NODE%d" % node, "QUAREL.SYS"),
                        os.path.join(board, "CALLERS", "U%d.SYS" % node))
        levels = node_callers_levels(board)
        if levels[1] != levels[2]:
            raise Failure("mkbbs put callers of levels %s and %s at nodes 1 and 2, not one" % (levels[1], levels[2]))
        views = views_here(vexwatch, board)
        run_units(readme, cmake, build, work, board, vexlor, dosbox, views)
        run_script(readme, work, board, vexlor, vexwatch, levels)
        return 0
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
