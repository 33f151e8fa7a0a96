"""When DOS wrote its marker files, by the host's clock.

DOS's own clock ticks 18.2 times a second, and a file's modification time
comes from the kernel's coarse clock, so neither times a logon of a few
milliseconds. A thread here watches a folder with inotify and notes the
monotonic time at which each file in it was closed after writing: a batch
that writes a marker before and after a step gives the step's time as the
difference of its two markers' times (both carry the same delay of the
notification, which cancels).
"""
import ctypes
import ctypes.util
import os
import select
import struct
import threading
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
_EVENT = struct.Struct("iIII")

_libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
_libc.inotify_init1.argtypes = [ctypes.c_int]
_libc.inotify_add_watch.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_uint32]


class MarkerClock:
    """Watches the folders from construction until close(); times() gives
    each name (in capitals) with the times it was closed after writing (or,
    with `renames`, renamed into a folder), in order. One thread reads every
    folder's events, so that all times are taken alike."""

    def __init__(self, *folders, renames=False):
        self._fd = _libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        self._mask = IN_CLOSE_WRITE | (IN_MOVED_TO if renames else 0)
        for folder in folders:
            if _libc.inotify_add_watch(self._fd, os.fsencode(folder), self._mask) < 0:
                err = ctypes.get_errno()
                os.close(self._fd)
                raise OSError(err, "inotify_add_watch", folder)
        self._stop_r, self._stop_w = os.pipe()
        self._times = {}
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        poller = select.poll()
        poller.register(self._fd, select.POLLIN)
        poller.register(self._stop_r, select.POLLIN)
        while True:
            ready = {fd for fd, _ in poller.poll()}
            now = time.monotonic_ns()
            if self._fd in ready:
                self._read(now)
            if self._stop_r in ready:
                return

    def _read(self, now):
        try:
            data = os.read(self._fd, 65536)
        except BlockingIOError:
            return
        at = 0
        while at + _EVENT.size <= len(data):
            _, mask, _, length = _EVENT.unpack_from(data, at)
            name = data[at + _EVENT.size:at + _EVENT.size + length].rstrip(b"\0").decode("latin-1").upper()
            at += _EVENT.size + length
            if mask & self._mask and name:
                with self._lock:
                    self._times.setdefault(name, []).append(now)

    def times(self):
        with self._lock:
            return {name: list(values) for name, values in self._times.items()}

    def close(self):
        os.write(self._stop_w, b"x")
        self._thread.join(5)
        for fd in (self._fd, self._stop_r, self._stop_w):
            os.close(fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def spans_ms(times, start, end):
    """Milliseconds from a close of `start` to the next close of `end`, for
    a batch that writes the two markers in turn, again and again (DOSBox
    may close a redirected file twice: the first close of each counts). A
    batch that writes the same two markers each time keeps their folder at
    two files: a folder that grows makes DOSBox's listing of it, and so
    RESCAN, slower."""
    events = sorted([(t, 0) for t in times.get(start.upper(), [])] + [(t, 1) for t in times.get(end.upper(), [])])
    spans, began = [], None
    for t, is_end in events:
        if not is_end and began is None:
            began = t
        elif is_end and began is not None:
            spans.append((t - began) / 1e6)
            began = None
    return spans
