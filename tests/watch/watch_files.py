"""What vexwatch's end-to-end tests share: whole files read and written,
and a wait for something to become true."""
import time


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def wait_for(check, seconds=5.0):
    """Polls `check` until it is true or `seconds` pass; whether it came true."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.005)
    return False
