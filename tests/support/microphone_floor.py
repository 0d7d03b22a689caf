#!/usr/bin/python3
"""The test microphone of a PulseAudio pipe source, heard as a real one is: a
room's low noise floor runs under everything, in real time.

A pipe source yields samples only when something writes them, so on its own
it gives nothing at all between what tests feed and exact zeros where they
feed silence. This process sits in front of it: tests write 16 kHz s16le PCM
into its input pipe (`--input`, the harness's QV_TEST_MIC_FIFO) and it hands
that on to the source's pipe (`--source`) with the floor mixed under it, and
fills the time in which nothing is fed with the floor alone.

- Timing: what is fed goes on at once, at the pace it was written (a burst
  as a burst, speech written in real time as it comes); the floor fills in
  only after nothing has been fed for `FEEDING_GAP_SECONDS` and only up to
  real time, so speech fed in real time is never broken up by it and a
  burst that ran ahead of real time is not followed by more than real time.
- A source that nobody records from reads nothing: the floor then stops at
  `UNREAD_LIMIT_BYTES` in its pipe, and fed audio waits in the input pipe,
  as it waited in the source's own pipe before.
- Level: `--level` dBFS (RMS relative to full scale; the harness passes its
  QV_TEST_MIC_FLOOR, -60 by default); "off" or "0" gives exact zeros where
  nothing is fed and what is fed unchanged.
- Exactness on request: while a client holds a connection to the socket
  `--exact` (it is answered "exact\\n" once the request holds), the floor
  is off in the same way; a test that compares samples bit for bit asks so.
- The noise is seeded, so a run hears the same floor each time.
- A sound server that is stopped and started again (its pipe made anew) is
  fed again as soon as its pipe takes writes.

Run: microphone_floor.py --source PIPE --input PIPE --exact SOCKET [--level DBFS]"""

import argparse
import array
import fcntl
import math
import os
import select
import socket
import stat
import sys
import termios
import time

import numpy as np

RATE = 16000
SAMPLE_BYTES = 2
FULL_SCALE = 32768.0
DEFAULT_LEVEL = "-60"
OFF_LEVELS = ("off", "0")
SEED = 16000
# How often the floor is topped up while nothing is fed.
TICK_SECONDS = 0.01
# How soon more fed audio is handed on while the source reads it.
FORWARD_PAUSE_SECONDS = 0.001
# Fed audio arriving within this much of the last is taken as one stream,
# however late a writer in real time runs on a loaded machine.
FEEDING_GAP_SECONDS = 0.5
# The most of the floor written at once after this process was held up.
LONGEST_CATCH_UP_SECONDS = 1.0
# Unread bytes in the source's pipe beyond which nothing more is written: the
# source reads nothing while nobody records from it. 100 ms.
UNREAD_LIMIT_BYTES = 3200
EXACT_ANSWER = b"exact\n"


def floor_sigma(level):
    """The noise's standard deviation in sample units for a level in dBFS
    ("off" or "0": none)."""
    if level.strip().lower() in OFF_LEVELS:
        return 0.0
    decibels = float(level)
    if not math.isfinite(decibels) or decibels >= 0:
        raise ValueError("a floor level is a negative number of dBFS, or off: %r" % level)
    return FULL_SCALE * 10.0 ** (decibels / 20.0)


def unread_bytes(fd):
    count = array.array("i", [0])
    fcntl.ioctl(fd, termios.FIONREAD, count)
    return count[0]


def made_fifo(path):
    if os.path.exists(path) and not stat.S_ISFIFO(os.stat(path).st_mode):
        raise OSError("%s is there and not a pipe" % path)
    if not os.path.exists(path):
        os.mkfifo(path, 0o600)
    # Held open for writing too, so the pipe never reads as ended between
    # the tests that write into it.
    return os.open(path, os.O_RDWR | os.O_NONBLOCK)


class Floor:
    """The noise, one seeded stream of it, at a level."""

    def __init__(self, sigma):
        self.sigma = sigma
        self.random = np.random.default_rng(SEED)

    def mixed(self, pcm, exact):
        """`pcm` (s16le bytes) with the floor under it; unchanged when exact."""
        if exact or self.sigma == 0.0:
            return pcm
        samples = np.frombuffer(pcm, dtype="<i2").astype(np.int32)
        noise = np.rint(self.random.normal(0.0, self.sigma, samples.size)).astype(np.int32)
        return np.clip(samples + noise, -32768, 32767).astype("<i2").tobytes()


class Source:
    """The pipe of the sound server's source, opened while the server reads it."""

    def __init__(self, path):
        self.path = path
        self.fd = None

    def room(self):
        """Bytes that may be written now: none while the server is away or
        nobody records."""
        if self.fd is not None and self.ended():
            self.close()
        if self.fd is None:
            try:
                self.fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                return 0
        return max(0, UNREAD_LIMIT_BYTES - unread_bytes(self.fd))

    def ended(self):
        """Whether the server that read the pipe went (a pipe with no reader
        reports an error to its writer)."""
        watch = select.poll()
        watch.register(self.fd, select.POLLOUT)
        return any(events & select.POLLERR for _, events in watch.poll(0))

    def close(self):
        os.close(self.fd)
        self.fd = None

    def write(self, pcm):
        try:
            os.write(self.fd, pcm)
        except (BrokenPipeError, BlockingIOError):
            # The server went (its pipe is made anew when it comes back), or it
            # stopped reading in the middle: what was not taken is not heard.
            self.close()


class Requests:
    """The clients of the exact socket; the microphone is exact while any is connected."""

    def __init__(self, path):
        if os.path.exists(path):
            os.unlink(path)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(8)
        self.clients = []

    def sockets(self):
        return [self.listener] + self.clients

    def handle(self, ready):
        if self.listener in ready:
            client, _ = self.listener.accept()
            client.sendall(EXACT_ANSWER)
            self.clients.append(client)
        for client in [client for client in self.clients if client in ready]:
            try:
                ended = not client.recv(64)
            except OSError:
                ended = True
            if ended:
                client.close()
                self.clients.remove(client)

    def exact(self):
        return bool(self.clients)


class Microphone:
    def __init__(self, options):
        self.floor = Floor(floor_sigma(options.level))
        self.source = Source(options.source)
        self.input = made_fifo(options.input)
        self.requests = Requests(options.exact)
        # The instant up to which the source has been given samples, and when
        # fed audio last came.
        self.covered = time.monotonic()
        self.last_fed = -math.inf
        self.carry = b""

    def run(self):
        parent = os.getppid()
        # Ends with the harness or test that started it, however that ended.
        while os.getppid() == parent:
            room = self.source.room()
            waited = self.requests.sockets() + ([self.input] if room > 0 else [])
            ready, _, _ = select.select(waited, [], [], TICK_SECONDS)
            self.requests.handle(ready)
            if self.input in ready and self.forward(room):
                time.sleep(FORWARD_PAUSE_SECONDS)
                continue
            self.fill()

    def forward(self, room):
        """Hands fed audio on with the floor under it; whether any came."""
        try:
            fed = self.carry + os.read(self.input, room - room % SAMPLE_BYTES)
        except BlockingIOError:
            return False
        whole = len(fed) - len(fed) % SAMPLE_BYTES
        self.carry = fed[whole:]
        if whole == 0:
            return False
        now = time.monotonic()
        self.covered = max(self.covered, now) + whole / SAMPLE_BYTES / RATE
        self.last_fed = now
        self.source.write(self.floor.mixed(fed[:whole], self.requests.exact()))
        return True

    def fill(self):
        """The floor alone up to real time, unless fed audio is still coming."""
        now = time.monotonic()
        if now - self.last_fed < FEEDING_GAP_SECONDS or self.covered >= now:
            return
        self.covered = max(self.covered, now - LONGEST_CATCH_UP_SECONDS)
        samples = int((now - self.covered) * RATE)
        writable = min(samples, self.source.room() // SAMPLE_BYTES)
        if writable > 0:
            self.source.write(self.floor.mixed(bytes(writable * SAMPLE_BYTES), self.requests.exact()))
        # What a source nobody records from did not take passes unheard.
        self.covered += samples / RATE


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, help="the pipe the sound server's source reads")
    parser.add_argument("--input", required=True, help="the pipe tests write into (made here)")
    parser.add_argument("--exact", required=True, help="the socket that switches the floor off while held")
    parser.add_argument("--level", default=os.environ.get("QV_TEST_MIC_FLOOR") or DEFAULT_LEVEL,
                        help="the floor in dBFS, or off")
    options = parser.parse_args()
    try:
        microphone = Microphone(options)
    except (OSError, ValueError) as error:
        print("microphone_floor: %s" % error, file=sys.stderr)
        return 2
    microphone.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
