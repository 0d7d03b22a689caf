"""Runs a command with a small disk of its own, to be filled as a machine's
disk fills: in a private mount namespace a tmpfs of the size given is
mounted on the folder DISK; the command's output goes to "engine.log" on it,
and it starts there. With DISK /tmp the tmpfs is bound on /var/tmp too and is
$TMPDIR, so every folder a temporary file may go to is on it, and the folders
named to keep that lie under /tmp (the test's own, the sources) are bound
back in place from the real /tmp. Needs root.

    on_full_disk.py SIZE_BYTES DISK KEEP... -- COMMAND..."""

import ctypes
import os
import sys

CLONE_NEWNS = 0x00020000
MS_BIND = 4096
MS_REC = 16384
MS_PRIVATE = 1 << 18
TEMPORARY = "/tmp"

_libc = ctypes.CDLL(None, use_errno=True)


def _checked(result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, "%s: %s" % (what, os.strerror(error)))


def mount(source, target, kind, flags, options=None):
    _checked(_libc.mount(source and source.encode(), target.encode(), kind and kind.encode(), flags,
                         options and options.encode()), "mount %s" % target)


def main(arguments):
    split = arguments.index("--")
    size, disk, keep, command = int(arguments[0]), arguments[1], arguments[2:split], arguments[split + 1:]
    _checked(_libc.unshare(CLONE_NEWNS), "unshare")
    mount(None, "/", None, MS_REC | MS_PRIVATE)
    temporary = disk == TEMPORARY
    under_disk = [os.path.realpath(path) for path in keep if os.path.realpath(path).startswith(disk + os.sep)]
    held = {path: os.open(path, os.O_PATH) for path in under_disk} if temporary else {}
    mount("qvfulldisk", disk, "tmpfs", 0, "size=%d,mode=1777" % size)
    if temporary:
        mount(disk, "/var/tmp", None, MS_BIND)
        os.environ["TMPDIR"] = disk
    for path, handle in held.items():
        os.makedirs(path, exist_ok=True)
        mount("/proc/self/fd/%d" % handle, path, None, MS_BIND | MS_REC)
        os.close(handle)
    os.chdir(disk)
    log = os.open(os.path.join(disk, "engine.log"), os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600)
    os.dup2(log, 1)
    os.dup2(log, 2)
    os.close(log)
    os.execvp(command[0], command)


if __name__ == "__main__":
    main(sys.argv[1:])
