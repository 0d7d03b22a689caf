"""A take dictated against the speech engine as the program dictates it.

While the take is spoken (in real time), the program's live preview sends the
take so far: the first a preview interval after the start, each next one a
preview interval after the last was answered, once the take is at least the
shortest previewed. Past the longest previewed, a take is sent (its text no
longer shown) only once it has grown by the in-step interval since the last
one sent. At the stop the program abandons a preview still on its way (its
connection is closed, as the program aborts it) and sends the whole take. The
preview's timing is read from the program's own source, so the two cannot
drift apart; the benchmark fails when it cannot find it there."""

import http.client
import os
import re
import socket
import threading
import time

import numpy as np

RATE = 16000
PROGRAM_ROAD = os.path.join("src", "dictation", "DictationController.cpp")
# How often the engine's memory is read while a take is dictated.
MEMORY_READ_SECONDS = 0.1


class Road:
    """The program's live preview: its interval, the shortest and longest
    take it previews, the sound a longer take grows by between two requests,
    and how long it waits for an answer, in seconds."""

    def __init__(self, interval, shortest, longest, in_step, timeout):
        self.interval, self.shortest, self.longest, self.in_step, self.timeout = (interval, shortest, longest,
                                                                                  in_step, timeout)


def read_road(tree):
    with open(os.path.join(tree, PROGRAM_ROAD), encoding="utf-8") as source:
        text = source.read()

    def seconds(name):
        match = re.search(r"constexpr\s+(?:double|auto)\s+%s\s*=\s*([0-9.]+)(ms|s)?\s*;" % name, text)
        if not match:
            raise RuntimeError("the program's %s is not where the benchmark reads it (%s)" % (name, PROGRAM_ROAD))
        return float(match.group(1)) / (1000.0 if match.group(2) == "ms" else 1.0)

    return Road(seconds("kPreviewInterval"), seconds("kPreviewShortestSeconds"), seconds("kPreviewLongestSeconds"),
                seconds("kInStepEverySeconds"), seconds("kPreviewTimeout"))


class Abandoned(Exception):
    """The preview was abandoned at the stop before it went out."""


class Preview:
    """The live preview of one take, on a thread of its own."""

    def __init__(self, engine, samples, road, started):
        self._engine, self._samples, self._road, self._started = engine, samples, road, started
        self._stopped = threading.Event()
        self._lock = threading.Lock()
        self._connection = None
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        spoken = len(self._samples) / RATE
        sent = 0.0
        while not self._stopped.wait(self._road.interval):
            elapsed = time.monotonic() - self._started
            if elapsed >= spoken:
                return
            if elapsed < self._road.shortest or (elapsed > self._road.longest and elapsed - sent < self._road.in_step):
                continue
            sent = elapsed
            try:
                self._engine.transcribe(self._samples[: int(elapsed * RATE)], self._road.timeout, self._hold)
            except (OSError, http.client.HTTPException, ValueError, KeyError, Abandoned):
                # A failed or abandoned preview is silent, as in the program.
                pass

    def _hold(self, connection):
        with self._lock:
            if self._stopped.is_set():
                raise Abandoned()
            self._connection = connection

    def stop(self):
        """Abandons the preview, closing the connection of one on its way."""
        with self._lock:
            self._stopped.set()
            if self._connection is not None and self._connection.sock is not None:
                try:
                    self._connection.sock.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def join(self):
        self._thread.join()


class MemoryWatch:
    """The highest resident memory of the engine's processes while it runs."""

    def __init__(self, engine):
        self._engine = engine
        self._stopped = threading.Event()
        self.peak = engine.resident_megabytes()
        self._thread = threading.Thread(target=self._run)
        self._thread.start()

    def _run(self):
        while not self._stopped.wait(MEMORY_READ_SECONDS):
            self.peak = max(self.peak, self._engine.resident_megabytes())

    def stop(self):
        self._stopped.set()
        self._thread.join()
        self.peak = max(self.peak, self._engine.resident_megabytes())
        return self.peak


class Dictated:
    """One take dictated: stop -> text in seconds, the text, the engine's CPU
    seconds over the take and the peak of its resident memory in MB."""

    def __init__(self, latency, text, cpu, peak):
        self.latency, self.text, self.cpu, self.peak = latency, text, cpu, peak


def dictate(engine, samples, road):
    # Held as the program's recorder holds a take: 16-bit samples, which
    # each request sends a WAV of as they are.
    samples = (np.clip(samples, -1, 1) * 32767).astype("<i2")
    watch = MemoryWatch(engine)
    cpu = engine.cpu_seconds()
    started = time.monotonic()
    spoken = len(samples) / RATE
    preview = Preview(engine, samples, road, started)
    time.sleep(max(0.0, spoken - (time.monotonic() - started)))
    stop = time.monotonic()
    preview.stop()
    text = engine.transcribe(samples)
    latency = time.monotonic() - stop
    preview.join()
    return Dictated(latency, text, engine.cpu_seconds() - cpu, watch.stop())
