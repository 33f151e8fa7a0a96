"""vexwatch as the end-to-end tests start and stop it.

One way for every test: `start` runs a command that runs the service (the
program itself, a unit's command line, the emulator's launcher before it),
keeps its standard error in a log file and waits until the log says it
serves; `Service.stop` sends SIGTERM and waits for its status, killing it
when it does not end; `Service.log` reads what it said. A test started as
root passes a command from board_user.command, so that the service is the
board's user's.
"""
import os
import signal
import subprocess

from watch_files import read, wait_for


class NotServing(Exception):
    """The service ended, or never said it serves, within the wait."""


class Service:
    """A running vexwatch: its process, and the file its lines go to."""

    def __init__(self, proc, log_path, said_path, serving_before):
        self.proc = proc
        self.log_path = log_path      # its standard error
        self.said_path = said_path    # where its lines are read: the log, or the file of --log
        self._serving_before = serving_before

    def log_bytes(self):
        try:
            return read(self.said_path)
        except FileNotFoundError:
            return b""

    def log(self):
        return self.log_bytes().decode(errors="replace")

    def serving(self):
        """Whether it has said that it serves since it was started."""
        return self.log_bytes().count(b"vexwatch: serving") > self._serving_before

    def wait_serving(self, seconds=10.0):
        """Waits until it serves; False when it ended first or the wait passed."""
        return wait_for(lambda: self.serving() or self.proc.poll() is not None, seconds) and self.serving()

    def wait_said(self, words, seconds=5.0):
        """Waits until its log holds `words` (text); whether it came."""
        return wait_for(lambda: words in self.log(), seconds)

    def poll(self):
        return self.proc.poll()

    def wait(self, timeout=None):
        return self.proc.wait(timeout)

    def send_signal(self, sig):
        self.proc.send_signal(sig)

    def kill(self):
        """Ends it at once, if it still runs."""
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    def stop(self, sig=signal.SIGTERM, seconds=10.0):
        """Tells it to stop and returns its status; one that does not end
        within `seconds` is killed, and None returned."""
        if self.proc.poll() is not None:
            return self.proc.returncode
        self.proc.send_signal(sig)
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            self.kill()
            return None


def start(argv, log_path, env=None, cwd=None, append=False, said_path=None, stdout=None, wait=True, seconds=10.0):
    """Starts `argv` with its standard error in `log_path` (added to with
    `append`); with `wait`, returns once it serves, else raises NotServing
    with what it said. `said_path` is the file its lines go to when they are
    read from another (the file of --log)."""
    said_path = said_path or log_path
    try:
        before = read(said_path).count(b"vexwatch: serving") if append or said_path != log_path else 0
    except FileNotFoundError:
        before = 0
    if not append:
        open(log_path, "wb").close()
    # Appended to, so that what else a test lets write there (an emulator's
    # lines) never overwrites the service's.
    with open(log_path, "ab") as log:
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stderr=log, stdout=stdout)
    service = Service(proc, log_path, said_path, before)
    if wait and not service.wait_serving(seconds):
        ended = proc.poll()
        service.kill()
        raise NotServing("%s %s:\n%s" % (os.path.basename(argv[0]),
                                         "ended with status %s" % ended if ended is not None else "did not serve in time",
                                         service.log()))
    return service


def stop_all(services, sig=signal.SIGTERM, seconds=10.0):
    """Stops each of `services` (None skipped) that still runs."""
    for service in services:
        if service is not None:
            service.stop(sig, seconds)
