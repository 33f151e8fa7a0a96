"""The user a test board belongs to.

vexwatch started as root serves a board as the user who owns its folders,
and never as root: a board of root's is refused. So a test run as root gives
its boards to a user of its own (a bare number: no account is needed) and
starts, as that user, what the board's user would start; run as anyone
else, a board is that user's already and everything runs as it is.
"""
import os
import stat

TEST_UID = TEST_GID = 4321


def as_root():
    return hasattr(os, "geteuid") and os.geteuid() == 0


def uid():
    """The uid the board's files belong to."""
    return TEST_UID if as_root() else os.geteuid()


def give(path, keep=()):
    """Gives the folder `path` and all it holds, but the paths in `keep`, or
    the file `path`, to the board's user, and lets that user reach it
    through its parents (a temporary folder is made private to its maker)."""
    if not as_root():
        return
    keep = {os.path.abspath(k) for k in keep}
    if not os.path.isdir(path):
        os.lchown(path, TEST_UID, TEST_GID)
    for folder, dirs, files in os.walk(path):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in keep]
        os.lchown(folder, TEST_UID, TEST_GID)
        for name in files + dirs:
            if os.path.join(folder, name) not in keep:
                os.lchown(os.path.join(folder, name), TEST_UID, TEST_GID)
    parent = os.path.dirname(os.path.abspath(path))
    while parent != "/":
        mode = os.stat(parent).st_mode
        if not mode & stat.S_IXOTH:
            os.chmod(parent, stat.S_IMODE(mode) | stat.S_IXOTH)
        parent = os.path.dirname(parent)


def command(argv):
    """`argv` started as the board's user."""
    if not as_root():
        return list(argv)
    return ["setpriv", "--reuid=%d" % TEST_UID, "--regid=%d" % TEST_GID, "--clear-groups", *argv]


def environment(env, home=None):
    """`env` for a program started as the board's user: a PATH that user can
    search, and `home` as its home when given."""
    if not as_root():
        return dict(env, HOME=home) if home else dict(env)
    def reachable(folder):
        folder = os.path.abspath(folder)
        while True:
            try:
                st = os.stat(folder)
            except OSError:
                return False
            if not st.st_mode & (stat.S_IXUSR if st.st_uid == TEST_UID else stat.S_IXOTH):
                return False
            if folder == "/":
                return True
            folder = os.path.dirname(folder)
    path = [p for p in env.get("PATH", "").split(os.pathsep) if p and reachable(p)]
    changed = dict(env, PATH=os.pathsep.join(path or ["/usr/bin", "/bin"]))
    if home:
        changed["HOME"] = home
    return changed


def run_script_as_board_user(script):
    """Run as root, starts `script` again, with the same arguments, as the
    board's user, with a home of its own in the system's temporary folder,
    and returns only if it could not: a benchmark's board, its service and
    its hosts then belong to one user, as on a real board."""
    if not as_root():
        return
    import sys
    import tempfile
    home = tempfile.mkdtemp(prefix="board-user-home-")
    os.chown(home, TEST_UID, TEST_GID)
    env = environment(os.environ, home=home)
    os.execvpe("setpriv", command([sys.executable, os.path.abspath(script), *sys.argv[1:]]), env)
