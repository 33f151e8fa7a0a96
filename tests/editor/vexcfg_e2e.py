#!/usr/bin/env python3
"""End-to-end tests of vexcfg in a real terminal.

Each case starts vexcfg in a fresh temporary folder inside a tmux pane
(80x25 unless the case says otherwise) on a private tmux server (its own
socket, never the default server), sends keys with send-keys and reads the
pane back with capture-pane. Every wait polls the pane until what is
expected shows or a timeout passes.

With --wrap, the programs run through a command prefix: a cross-build's
emulator (qemu-user), or the Windows build under wine's loader, whose
console reads the pane and draws into it. That console reports no clicks
and no change of size, so --console-input names a helper that puts them
into the console as Windows would.

Usage: vexcfg_e2e.py --vexcfg PATH [--tmux PATH] [--wrap COMMAND [--console-input PATH]]
                     CASE...
"""

import argparse
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

TIMEOUT = 15.0
POLL = 0.05
HERE = os.path.dirname(os.path.abspath(__file__))
OPTIONS = None
CLEANUPS = []  # folders a case made outside its own
WARNING = "Warning - configuration has changed, select save to save"
# Wine's console reads Home and End from a terminal only in these forms, not
# as tmux sends them.
CONSOLE_KEY_SEQUENCES = {"Home": "\x1b[H", "End": "\x1b[F"}


def record(directories, colours, options):
    """A record from its three directories, four colours and three options."""
    fields = b"".join(d.ljust(81, b" ") for d in directories)
    words = b"".join(n.to_bytes(2, "little") for n in (*colours, *options))
    return b"\x02\x00" + fields + words


def default_record():
    return record([b"C:\\QUAREL"] * 3, [16] * 4, [0] * 3)


class Failure(Exception):
    pass


class Pane:
    """vexcfg running in a tmux pane of a private server."""

    def __init__(self, tmux, vexcfg, workdir, args=(), size=(80, 25), env=None):
        self.tmux = tmux
        self.dir = workdir
        self.size = size
        # A short folder of its own: socket paths are limited to about 100 bytes.
        self.socket_dir = tempfile.mkdtemp(prefix="vexcfg-tmux-",
                                           dir="/tmp" if os.path.isdir("/tmp") else None)
        self.socket = os.path.join(self.socket_dir, "sock")
        conf = os.path.join(workdir, ".tmux.conf")
        with open(conf, "w") as f:
            f.write("set -g default-terminal tmux-256color\n")
            f.write("set -g remain-on-exit on\n")
            f.write("set -g escape-time 0\n")
            f.write("set -g status off\n")
        # The wrapper notes the terminal settings before and after, and the
        # exit status, so a case can tell the terminal was restored.
        wrapper = os.path.join(workdir, ".run.sh")
        with open(wrapper, "w") as f:
            # Under wine the terminal still turns Ctrl-C into SIGINT (wine
            # hands it to the program as the console's Ctrl-C), which must not
            # end the wrapper: a trapped signal is the default again in "$@".
            f.write('#!/bin/sh\ntrap : INT\nstty -g > .stty.before\n"$@"\necho $? > .rc\n'
                    'stty -g > .stty.after.new\nmv .stty.after.new .stty.after\n')
        os.chmod(wrapper, 0o755)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
        self.env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"})
        self.env.update(env or {})
        if OPTIONS.console_input:
            # A copy of its own, by whose path the helper finds this pane's
            # program among those of tests running at the same time.
            self.program = os.path.join(self.socket_dir, os.path.basename(vexcfg))
            shutil.copy(vexcfg, self.program)
            vexcfg = self.program
        command = [wrapper, *wrap_prefix(), vexcfg] + list(args)
        self.run("-f", conf, "new-session", "-d", "-x", str(size[0]), "-y", str(size[1]),
                 "-c", workdir, *[f"-e{k}={v}" for k, v in (env or {}).items()],
                 " ".join(shell_quote(c) for c in command))

    def run(self, *args):
        result = subprocess.run([self.tmux, "-S", self.socket, *args], env=self.env,
                                capture_output=True, text=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure(f"tmux {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def keys(self, *keys):
        if not OPTIONS.console_input:
            self.run("send-keys", *keys)
            return
        for key in keys:
            if key in CONSOLE_KEY_SEQUENCES:
                self.literal(CONSOLE_KEY_SEQUENCES[key])
            else:
                self.run("send-keys", key)

    def literal(self, text):
        self.run("send-keys", "-l", text)

    def click(self, x, y):
        """A left click at column x, row y, as the terminal reports it."""
        if OPTIONS.console_input:
            self.console_input("click", x, y)
            return
        for button in (0, 3):  # press, release
            self.literal("\x1b[M" + chr(32 + button) + chr(33 + x) + chr(33 + y))

    def resize(self, x, y):
        self.run("resize-window", "-x", str(x), "-y", str(y))
        if OPTIONS.console_input:
            self.console_input("resize", x, y)

    def console_input(self, *command):
        if not OPTIONS.console_input:
            raise Failure("under --wrap, clicks and resizing need --console-input")
        result = subprocess.run([*wrap_prefix(), OPTIONS.console_input, self.program,
                                 *map(str, command)], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure(f"console_input {command}: {result.stderr.decode(errors='replace')}")

    def screen(self):
        return self.run("capture-pane", "-p")

    def lines(self):
        rows = self.screen().split("\n")
        return (rows + [""] * self.size[1])[:self.size[1]]

    def cursor(self):
        x, y = self.run("display", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x), int(y)

    def value(self, fmt):
        return self.run("display", "-p", fmt).strip()

    def wait(self, predicate, what):
        deadline = time.monotonic() + TIMEOUT
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise Failure(f"timed out waiting for {what}; the pane shows:\n{self.screen()}")
            time.sleep(POLL)

    def wait_text(self, text):
        self.wait(lambda: text in self.screen(), repr(text))

    def wait_gone(self, text):
        self.wait(lambda: text not in self.screen(), f"{text!r} to go")

    def wait_cursor(self, x, y):
        self.wait(lambda: self.cursor() == (x, y), f"the cursor at column {x}, row {y}")

    def wait_ended(self):
        """Waits for vexcfg and the pane's shell to end; vexcfg's exit status."""
        self.wait(lambda: os.path.exists(os.path.join(self.dir, ".stty.after")) and
                  self.value("#{pane_dead}") == "1", "vexcfg to end")
        return int(read(self.dir, ".rc"))

    def check_restored(self):
        if self.value("#{alternate_on}") != "0":
            raise Failure("the terminal is still in the alternate screen")
        before, after = read(self.dir, ".stty.before"), read(self.dir, ".stty.after")
        expect(after == before, f"terminal settings changed: {before!r} -> {after!r}")
        expect("Vexlor Configuration" not in self.screen(), "the form is still on screen")

    def vexcfg_pid(self):
        """The vexcfg process: the child of the pane's shell."""
        shell = int(self.value("#{pane_pid}"))
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == shell:
                return int(entry)
        raise Failure("vexcfg process not found")

    def close(self):
        subprocess.run([self.tmux, "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True, timeout=TIMEOUT)
        shutil.rmtree(self.socket_dir, ignore_errors=True)


def wrap_prefix():
    return shlex.split(OPTIONS.wrap) if OPTIONS.wrap else []


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def read(directory, name, mode="r"):
    with open(os.path.join(directory, name), mode) as f:
        return f.read().strip() if mode == "r" else f.read()


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise Failure(f"{what}:\n  expected {expected!r}\n  actual   {actual!r}")


# Cases. Each gets a fresh folder and returns nothing; a Failure fails it.

def first_screen():
    with open(os.path.join(HERE, "first_screen.txt"), encoding="utf-8") as f:
        return f.read().rstrip("\n").split("\n")


def case_layout(pane, d):
    """The first screen: every control in its place, the defaults, the cursor.
    On 24 rows it is the same screen without the frame's bottom line."""
    pane.wait_text("Sort File Areas:")
    expected = first_screen()[:pane.size[1]]
    expect_equal([line.rstrip() for line in pane.lines()], [l.rstrip() for l in expected],
                 "screen")
    # The main directory field, at form row 3, column 26, has the focus.
    pane.wait_cursor(27, 4)
    expect(not os.path.exists(os.path.join(d, "VEXLOR.CFG")), "start-up wrote a file")


def case_edit_and_save(pane, d):
    """Typing a directory, choosing a colour from the list, Save's bytes."""
    pane.wait_cursor(27, 4)
    pane.keys("End")
    pane.literal("\\bbs x")
    pane.wait_text("C:\\QUAREL\\BBSX ")
    # Tab twice more, then Enter from the display directory: the first colour list.
    pane.keys("Tab")
    pane.wait_cursor(27, 6)
    pane.keys("Tab", "Enter")
    pane.wait_cursor(27, 10)
    pane.keys("F4")
    pane.wait_text("Bright White")
    pane.keys("Down", "Enter")          # from Default to Random
    pane.wait_gone("Bright White")
    pane.wait_text("Color of Conf. number: Random")
    pane.keys("M-Down")                 # Alt-Down opens the list too
    pane.wait_text("Bright White")
    pane.keys("Escape")
    pane.wait_gone("Bright White")
    # On to Save: Combo1 1 to 3, Combo3, Combo4, Text1 0 to 2, Command1.
    pane.keys(*["Tab"] * 9)
    pane.wait_cursor(68, 3)             # the S of Save
    pane.keys("Enter")
    path = os.path.join(d, "VEXLOR.CFG")
    pane.wait(lambda: os.path.exists(path) and os.path.getsize(path) == 259, "the saved file")
    expected = bytearray(default_record())
    expected[2:2 + 14] = b"C:\\QUAREL\\BBSX"
    expected[245:247] = b"\x11\x00"
    expect_equal(read(d, "VEXLOR.CFG", "rb"), bytes(expected), "saved record")
    # Saved: Quit ends at once.
    pane.keys("Tab", "Tab", "Enter")
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


def case_every_field(pane, d):
    """A sysop sets every directory, colour and option; Save writes them all."""
    pane.wait_cursor(27, 4)
    pane.keys("End", *["BSpace"] * 6)
    pane.literal("bbs")
    pane.wait_text("Main Quarel dir: C:\\BBS ")
    pane.keys("Tab")
    pane.wait_cursor(27, 6)
    pane.keys("End")
    pane.literal("\\node2")
    pane.wait_text("Node dir: C:\\QUAREL\\NODE2 ")
    pane.keys("Tab")
    pane.wait_cursor(27, 8)
    pane.keys("End")
    pane.literal("\\gfx")
    pane.wait_text("Display dir: C:\\QUAREL\\GFX ")
    pane.keys("Enter")
    # Each colour list a different way: Up, Home, the open list, End.
    for keys, shown in ((["Up"], "Color of Conf. number: Bright White"),
                        (["Home"], "Color of Conf. text: Blue"),
                        (["F4", "Up", "Up", "Enter"], "Color of File number: Yellow"),
                        (["End"], "Color of File text: Random")):
        pane.wait(lambda: pane.cursor()[0] == 27, "the focus on a list")
        pane.keys(*keys)
        pane.wait_text(shown)
        pane.keys("Tab")
    pane.wait_cursor(27, 20)
    pane.keys("Down", "Down")
    pane.wait_text("Sort Conferences: By Network")
    pane.keys("Tab")
    pane.wait_cursor(27, 22)
    pane.keys("Down")
    pane.wait_text("Sort File Areas: Yes")
    # Clear Screen comes last in the tab order, after the current file name.
    pane.keys(*["Tab"] * 8)
    pane.wait_cursor(27, 18)
    pane.keys("Down")
    pane.wait_text("Clear Screen: Yes")
    pane.keys(*["BTab"] * 4)
    pane.wait_cursor(68, 3)             # Save
    pane.keys("Enter")
    path = os.path.join(d, "VEXLOR.CFG")
    pane.wait(lambda: os.path.exists(path) and os.path.getsize(path) == 259, "the saved file")
    expected = record([b"C:\\BBS", b"C:\\QUAREL\\NODE2", b"C:\\QUAREL\\GFX"],
                      [15, 1, 14, 17], [1, 2, 1])
    expect_equal(read(d, "VEXLOR.CFG", "rb"), expected, "saved record")
    pane.keys("Tab", "Tab", "Enter")    # Quit: saved, so no warning
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


def case_quit_warning(pane, d):
    """Quit with unsaved defaults: beep and warning; OK returns, Cancel ends."""
    pane.wait_cursor(27, 4)
    pane.keys(*["Tab"] * 5)             # Text1 1, 2, Save, Open, Quit
    pane.wait_cursor(68, 11)
    before = pane.screen()
    pane.keys("Enter")
    pane.wait_text(WARNING)
    expect(" Save me.. " in pane.screen(), "the box title")
    pane.keys("Enter")                  # OK
    pane.wait_gone(WARNING)
    expect_equal(pane.screen(), before, "the form after OK")
    pane.wait_cursor(68, 11)
    pane.keys("Enter")
    pane.wait_text(WARNING)
    pane.keys("Right", "Enter")         # Cancel
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()
    expect_equal(sorted(n for n in os.listdir(d) if not n.startswith(".")), [],
                 "files left in the folder")


def prepare_ctrl_c(d):
    with open(os.path.join(d, "vexlor.cfg"), "wb") as f:
        f.write(default_record())


def case_ctrl_c(pane, d):
    """Ctrl-C is Quit: an unsaved edit still brings the warning."""
    record = bytearray(default_record())
    pane.wait_cursor(27, 4)
    pane.literal("z")
    pane.wait_text("ZC:\\QUAREL")
    pane.keys("C-c")
    pane.wait_text(WARNING)
    pane.keys("Escape")
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()
    expect_equal(read(d, "vexlor.cfg", "rb"), bytes(record), "the file after Cancel")


def windows_drive_c():
    """Under wine: the folder that is the prefix's drive C:."""
    for word in wrap_prefix():
        if word.startswith("WINEPREFIX="):
            return os.path.join(word.split("=", 1)[1], "drive_c")
    return os.path.join(os.path.expanduser("~"), ".wine", "drive_c")


def prepare_open_named_record(d):
    """The record is in place before the editor starts and reads it. The
    editor is given c:\\cfg\\node1.cfg: on drive C:, mapped to the case's
    folder; on Windows, where a file named on the command line is a Windows
    path that no VEXLOR_DRIVE_X maps, on the prefix's own drive C:, in a
    folder of the case's own."""
    record = bytearray(default_record())
    record[164:164 + 11] = b"D:\\SCREENS\x82"
    record[251:253] = b"\x0e\x00"   # Yellow
    record[255:257] = b"\x02\x00"   # By Network
    folder = "cfg"
    root = d
    if OPTIONS.console_input:
        root = windows_drive_c()
        folder = os.path.basename(tempfile.mkdtemp(prefix="cfg", dir=root)).lower()
        CLEANUPS.append(os.path.join(root, folder))
    else:
        os.mkdir(os.path.join(d, folder))
    with open(os.path.join(root, folder, "node1.cfg"), "wb") as f:
        f.write(record)
    with open(os.path.join(d, ".named"), "w") as f:
        f.write(folder.upper())
    return ["c:\\" + folder + "\\node1.cfg"]


def case_open_named_record(pane, d):
    """A record named in lower case on a mapped drive: shown, no warning at Quit."""
    pane.wait_text("Current config: C:\\" + read(d, ".named") + "\\NODE1.CFG")
    pane.wait_text("Display dir: D:\\SCREENSé")
    pane.wait_text("Color of File text: Yellow")
    pane.wait_text("Sort Conferences: By Network")
    pane.keys("C-c")
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


def prepare_directory_boxes(d):
    with open(os.path.join(d, "NODE1.CFG"), "wb") as f:
        f.write(record([b"C:\\QUAREL", b"C:\\QUAREL\\NODE1", b"C:\\QUAREL\\DISPLAY"], [16] * 4, [0] * 3))


def case_directory_boxes(pane, d):
    """A record's directory box holds its text without the padding: End stops
    at the text, and a name typed there is saved as typed."""
    pane.wait_cursor(27, 4)
    pane.keys("Tab")
    pane.wait_cursor(27, 6)
    pane.keys("End")
    pane.wait_cursor(27 + len("C:\\QUAREL\\NODE1"), 6)
    pane.keys("BSpace")
    pane.literal("2\\sub")
    pane.wait_text("Node dir: C:\\QUAREL\\NODE2\\SUB ")
    pane.wait_cursor(27 + len("C:\\QUAREL\\NODE2\\SUB"), 6)
    pane.keys("Tab", "Tab")             # the display directory, then Save
    pane.wait_cursor(68, 3)
    pane.keys("Enter")
    expected = record([b"C:\\QUAREL", b"C:\\QUAREL\\NODE2\\SUB", b"C:\\QUAREL\\DISPLAY"], [16] * 4, [0] * 3)
    pane.wait(lambda: read(d, "NODE1.CFG", "rb") == expected, "the saved record")
    pane.keys("Tab", "Tab", "Enter")    # Quit: saved, so no warning
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


def prepare_node1(d):
    with open(os.path.join(d, "NODE1.CFG"), "wb") as f:
        f.write(default_record())


def case_save_after_another_change(pane, d):
    """A record changed by vexcfg --set while the form has it open: Save
    keeps that change and says so; Save again writes the form's record."""
    pane.wait_cursor(27, 4)
    pane.keys("Enter", "Enter", "Enter")    # to the conference-number colour list
    pane.wait_cursor(27, 10)
    pane.keys("Down")                       # Default to Random
    pane.wait_text("Color of Conf. number: Random")
    outside = subprocess.run([*wrap_prefix(), OPTIONS.vexcfg, "--set", "file-text=Blue", "NODE1.CFG"], cwd=d,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
    expect_equal(outside.returncode, 0, f"vexcfg --set: {outside.stderr!r}")
    changed = bytearray(default_record())
    changed[251:253] = b"\x01\x00"
    pane.keys(*["Tab"] * 9)
    pane.wait_cursor(68, 3)                 # Save
    pane.keys("Enter")
    pane.wait_text(" File changed ")
    expect_equal(read(d, "NODE1.CFG", "rb"), bytes(changed), "the record after the first Save")
    pane.keys("Enter")                      # OK
    pane.wait_gone(" File changed ")
    pane.keys("Enter")                      # Save again
    mine = bytearray(default_record())
    mine[245:247] = b"\x11\x00"
    pane.wait(lambda: read(d, "NODE1.CFG", "rb") == bytes(mine), "the form's record saved")
    pane.keys("Tab", "Tab", "Enter")        # Quit: saved, so no warning
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()
    expect_equal(sorted(n for n in os.listdir(d) if not n.startswith(".")), ["NODE1.CFG"], "files in the folder")


def case_mouse(pane, d):
    """Clicks open a list, pick an item and press the buttons."""
    pane.wait_cursor(27, 4)
    pane.click(30, 14)                  # the file-number colour list
    pane.wait_text("Light Green")
    pane.click(30, 16)                  # its second item shown: Light Green
    pane.wait_text("Color of File number: Light Green")
    pane.click(70, 3)                   # Save
    path = os.path.join(d, "VEXLOR.CFG")
    pane.wait(lambda: os.path.exists(path) and os.path.getsize(path) == 259, "the saved file")
    expected = bytearray(default_record())
    expected[249:251] = b"\x0a\x00"
    expect_equal(read(d, "VEXLOR.CFG", "rb"), bytes(expected), "saved record")
    pane.click(70, 11)                  # Quit: saved, so no warning
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


def case_builder_reads(pane, d):
    """The builder takes the saved record: its debug report shows the directories."""
    pane.wait_cursor(27, 4)
    pane.keys("End", *["BSpace"] * 6)
    pane.literal("bbs")
    pane.wait_text("Main Quarel dir: C:\\BBS ")
    pane.keys(*["Tab"] * 3, "Enter")  # Save
    path = os.path.join(d, "VEXLOR.CFG")
    pane.wait(lambda: os.path.exists(path), "the saved file")
    pane.keys("Tab", "Tab", "Enter")  # Quit
    expect_equal(pane.wait_ended(), 0, "exit status")
    if not OPTIONS.vexlor:
        raise Failure("--vexlor names no builder")
    env = dict(os.environ, VEXLOR_DRIVE_C=d)
    report = subprocess.run([*wrap_prefix(), OPTIONS.vexlor, "DEBUG"], cwd=d, env=env, capture_output=True,
                            timeout=TIMEOUT).stdout.decode("cp850")
    expect("Main Quarel directory: C:\\BBS\r\n" in report, f"builder report:\n{report}")
    expect("Current Node directory: C:\\QUAREL\r\n" in report, f"builder report:\n{report}")
    expect("INCORRECT" not in report, f"builder refused the record:\n{report}")


def case_sigterm(pane, d):
    """SIGTERM restores the terminal and ends without saving."""
    pane.wait_cursor(27, 4)
    os.kill(pane.vexcfg_pid(), signal.SIGTERM)
    status = pane.wait_ended()
    expect_equal(status, 128 + signal.SIGTERM, "exit status")
    pane.check_restored()
    expect(not os.path.exists(os.path.join(d, "VEXLOR.CFG")), "a file was written")


def case_small_terminal(pane, d):
    """A terminal below 80x24 shows a notice until it is made large enough."""
    pane.wait_text("at least 80 x 24")
    pane.resize(80, 23)
    pane.wait_text("It is 80 x 23 now.")
    pane.resize(80, 24)
    pane.wait_text("Vexlor Configuration Module v1.0")
    pane.wait_cursor(27, 4)


def list_cells(pane, row, col, width):
    return pane.lines()[row][col:col + width]


def case_list_at_bottom(pane, d):
    """Lists near the bottom open upwards inside the frame, with marks for
    hidden items; keys and clicks reach every item."""
    pane.wait_cursor(27, 4)
    below_form = pane.lines()[23:]      # the last inner row, and the frame line on 25 rows
    pane.keys("Enter", "Enter", "Enter", *["Tab"] * 5)
    pane.wait_cursor(27, 22)            # Sort File Areas, on the next to last inner row
    pane.keys("F4")
    pane.wait(lambda: list_cells(pane, 21, 27, 10) == "Yes       ", "the list above its box")
    expect_equal(list_cells(pane, 20, 27, 10), "No        ", "first item")
    expect_equal(pane.lines()[23:], below_form, "rows below the list")
    pane.keys("Down", "Enter")
    pane.wait_text("Sort File Areas: Yes")
    # The file-text colour list: eight of its 17 items, above it, scrolled
    # to Default, with marks for the items hidden on both sides.
    pane.keys("BTab", "BTab")
    pane.wait_cursor(27, 16)
    pane.keys("F4")
    pane.wait(lambda: list_cells(pane, 15, 27, 18) == "Default          ▼",
              "the colour list with its mark below")
    expect_equal(list_cells(pane, 8, 27, 18), "Light Blue       ▲", "mark above")
    pane.keys("End")
    pane.wait(lambda: list_cells(pane, 15, 27, 18) == "Random            ", "Random shown")
    expect_equal(list_cells(pane, 8, 27, 18), "Light Green      ▲", "mark above")
    pane.wait_cursor(27, 15)
    pane.keys("Enter")
    pane.wait_text("Color of File text: Random")
    # A click on an upward list picks the item under it.
    pane.click(30, 22)
    pane.wait(lambda: list_cells(pane, 20, 27, 10) == "No        ", "the list opened by a click")
    pane.click(28, 20)
    pane.wait_text("Sort File Areas: No ")
    expect_equal(pane.lines()[23:], below_form, "rows below the lists")
    pane.keys("C-c")
    pane.wait_text(WARNING)
    pane.keys("Escape")
    expect_equal(pane.wait_ended(), 0, "exit status")
    pane.check_restored()


CASES = {
    "layout": (case_layout, {}),
    "edit_and_save": (case_edit_and_save, {}),
    "every_field": (case_every_field, {}),
    "quit_warning": (case_quit_warning, {}),
    "ctrl_c": (case_ctrl_c, {"prepare": prepare_ctrl_c}),
    "open_named_record": (case_open_named_record, {"args": ["c:\\cfg\\node1.cfg"],
                                                   "drive": True, "prepare": prepare_open_named_record}),
    "directory_boxes": (case_directory_boxes, {"args": ["NODE1.CFG"], "prepare": prepare_directory_boxes}),
    "save_after_another_change": (case_save_after_another_change, {"args": ["NODE1.CFG"],
                                                                   "prepare": prepare_node1}),
    "mouse": (case_mouse, {}),
    "builder_reads": (case_builder_reads, {}),
    "sigterm": (case_sigterm, {}),
    "small_terminal": (case_small_terminal, {"size": (70, 20)}),
    "layout_24": (case_layout, {"size": (80, 24)}),
    "list_at_bottom": (case_list_at_bottom, {}),
    "list_at_bottom_24": (case_list_at_bottom, {"size": (80, 24)}),
}


def run_case(name, tmux, vexcfg):
    function, options = CASES[name]
    workdir = tempfile.mkdtemp(prefix=f"vexcfg-e2e-{name}-")
    env = {"VEXLOR_DRIVE_C": workdir} if options.get("drive") else {}
    pane = None
    try:
        args = options.get("args", ())
        if "prepare" in options:
            args = options["prepare"](workdir) or args
        pane = Pane(tmux, vexcfg, workdir, args, options.get("size", (80, 25)), env)
        function(pane, workdir)
        print(f"ok   {name}")
        return True
    except Failure as e:
        print(f"FAIL {name}: {e}")
        return False
    except Exception:
        print(f"FAIL {name}:")
        traceback.print_exc(file=sys.stdout)
        return False
    finally:
        if pane:
            pane.close()
        shutil.rmtree(workdir, ignore_errors=True)
        while CLEANUPS:
            shutil.rmtree(CLEANUPS.pop(), ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexcfg", required=True)
    parser.add_argument("--tmux", default="tmux")
    parser.add_argument("--vexlor", help="the builder, for the case that runs it")
    parser.add_argument("--wrap", help="a command the programs run under (a shell-quoted text)")
    parser.add_argument("--console-input", help="under --wrap, the helper that clicks and resizes")
    parser.add_argument("cases", nargs="*", default=list(CASES))
    args = parser.parse_args()
    # The cases run in folders of their own.
    for name in ("vexcfg", "vexlor", "console_input"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    global OPTIONS
    OPTIONS = args
    tmux = shutil.which(args.tmux)
    if tmux is None:
        print("tmux is needed for these tests (scripts/bootstrap installs it)")
        return 1
    unknown = [c for c in args.cases if c not in CASES]
    if unknown:
        print(f"unknown cases: {unknown}; known: {list(CASES)}")
        return 2
    results = [run_case(name, tmux, os.path.abspath(args.vexcfg)) for name in args.cases]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
