"""The server's logs on a disk that may be full. Its output and error output
go to the program's engine log; a line the disk refuses is dropped, never
raised into the request that wrote it and never held back to block the lines
after it, so takes go on while the disk is full and the log goes on by itself
once space is back."""

import io
import logging
import os
import sys


class DroppingStream(io.TextIOBase):
    """Text written straight to a file descriptor, line by line as it comes;
    what cannot be written is dropped."""

    def __init__(self, descriptor):
        super().__init__()
        self._descriptor = descriptor

    def writable(self):
        return True

    def write(self, text):
        data = str(text).encode("utf-8", "backslashreplace")
        try:
            while data:
                data = data[os.write(self._descriptor, data):]
        except OSError:
            pass
        return len(text)

    def fileno(self):
        return self._descriptor

    def isatty(self):
        return False


def drop_what_the_disk_refuses():
    """Makes the process's output and error output dropping streams."""
    for name, descriptor in (("stdout", 1), ("stderr", 2)):
        try:
            getattr(sys, name).flush()
        except (OSError, ValueError, AttributeError):
            pass
        setattr(sys, name, DroppingStream(descriptor))


def log_to(folder, names):
    """Adds "server.log" in `folder` to the loggers `names`; a folder or file
    that cannot be made (a full disk) leaves the server without it."""
    path = os.path.join(folder, "server.log")
    handler = None
    try:
        os.makedirs(folder, mode=0o700, exist_ok=True)
        handler = logging.FileHandler(path)
        # The log holds what the user said: theirs alone, also when an
        # earlier run left it open to others.
        os.chmod(path, os.stat(path).st_mode & 0o700)
    except OSError as error:
        if handler is not None:
            handler.close()
        print("the server's log %s could not be opened: %s" % (path, error), file=sys.stderr)
        return
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
    for name in names:
        logging.getLogger(name).addHandler(handler)
