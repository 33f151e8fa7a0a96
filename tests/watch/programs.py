"""The built programs as the tests start them.

VEXLOR_LAUNCHER, when set, is the emulator a cross-build's programs run
under (qemu-user): it goes before each program. vexwatch starts the builder
itself, and the emulator cannot start a program of the build, so vexwatch
then runs from a folder of its own where the `vexlor` it finds beside itself
is a script that starts the builder under the emulator.
"""
import atexit
import os
import shlex
import shutil
import tempfile


def launcher():
    """The emulator's command, as a list; empty for a native build."""
    return shlex.split(os.environ.get("VEXLOR_LAUNCHER", ""))


def commands(vexwatch, vexlor, mkbbs):
    """The command prefixes of vexwatch, vexlor and mkbbs, as lists."""
    prefix = launcher()
    if not prefix:
        return [vexwatch], [vexlor], [mkbbs]
    folder = tempfile.mkdtemp(prefix="vexwatch-launch-")
    # Reachable by the board's user, whom a service started as root becomes.
    os.chmod(folder, 0o755)
    atexit.register(shutil.rmtree, folder, True)
    shutil.copy(vexwatch, folder)
    builder = os.path.join(folder, "vexlor")
    with open(builder, "w") as f:
        f.write("#!/bin/sh\nexec %s \"$@\"\n" % shlex.join(prefix + [vexlor]))
    os.chmod(builder, 0o755)
    return prefix + [os.path.join(folder, os.path.basename(vexwatch))], prefix + [vexlor], prefix + [mkbbs]
