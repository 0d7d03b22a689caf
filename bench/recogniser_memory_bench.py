#!/usr/bin/python3
"""The speech engine's memory over a hundred dictations in a row, through the
speech server script on a free port as the program reaches it, with a word
list in force: each take is sent as its live previews (the take so far every
0.7 s of sound, the last one still being decoded when the final take comes)
and then whole, as a dictation sends it. Every tenth take after the first ten
is one whose previews make the recogniser's decoder repeat itself (flite's slt
voice, "Stevan sent the signed contract ...").

Measured after every take, once the engine has been idle long enough to give
back what it freed (a second; a user's next dictation comes later still): the
resident memory of the server and of its recogniser worker. The aims: the engine (both added up) stays within 10 % of
its size after the first ten takes, for every take after them (reported as
the growth in percent: median, p90, max; the aim holds for the max); and its
peak (the high-water marks of the two added up) stays within the engine's
memory aim of 545 MB.

Run: /usr/bin/python3 bench/recogniser_memory_bench.py [--takes N] [--out FILE]
With --out, the figures are written in the JSON shape of the other
benchmarks' reports, for bench/run-all.sh. A figure that cannot be measured
fails the run."""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

from recogniser_bench import DICTATED, RATE, SOURCE, VOICES, Engine, figure, read_samples, write_report

TAKES = 100
# Takes measured before the engine's size is taken as settled.
SETTLING_TAKES = 10
PREVIEW_SECONDS = 0.7
# The sentence whose previews loop, dictated every tenth take.
LOOPING = ("Stevan sent the signed contract on the second of June. "
           "The new office has thirty two desks and four meeting rooms.")
WORDS = ["Stevan", "Sarah", "Smith"]
# Silence after the speaker stops, as the final take holds it.
TRAILING_SECONDS = 0.5
# How long the engine is left idle after a take before it is measured.
IDLE_SECONDS = 1.5


def spoken(voice, text, folder):
    path = os.path.join(folder, "take.wav")
    subprocess.run(voice + (["-t", text, "-o", path] if voice[0] == "flite" else ["-w", path, text]),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_samples(path)


def takes(count, folder):
    """`count` takes: two of our dictated sentences in a row by one of the
    voices, no pair twice (the engine remembers what it decoded), and the
    looping sentence every tenth take once the engine's size has settled."""
    looping = spoken(["flite", "-voice", "slt"], LOOPING, folder)
    found = []
    for index in range(count):
        if index >= SETTLING_TAKES and index % 10 == 0:
            found.append(looping)
            continue
        first = DICTATED[index % len(DICTATED)]
        second = DICTATED[(index // len(DICTATED) + index % len(DICTATED) + 1) % len(DICTATED)]
        found.append(spoken(VOICES[index % len(VOICES)], first + ". " + second + ".", folder))
    return found


def megabytes(pid, field="VmRSS"):
    """A memory figure of process `pid` from its status: its resident size,
    or `field`."""
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":")) / 1024.0


def worker_of(engine):
    """The process id of the engine's recogniser worker."""
    workers = []
    for pid in engine.processes()[1:]:
        with open("/proc/%d/cmdline" % pid, "rb") as command:
            if command.read().endswith(b"runtime.js\0"):
                workers.append(pid)
    if len(workers) != 1:
        raise RuntimeError("the engine runs %d recogniser workers, not one" % len(workers))
    return workers[0]


def dictate(engine, samples):
    """Sends `samples` as a dictation does: its previews, the last one still
    under way when the final take (with the speaker's silence) is sent."""
    previews = list(range(int(PREVIEW_SECONDS * RATE), samples.size, int(PREVIEW_SECONDS * RATE)))
    for end in previews[:-1]:
        engine.transcribe(samples[:end])
    last = threading.Thread(target=engine.transcribe, args=(samples[: previews[-1]],)) if previews else None
    if last:
        last.start()
        time.sleep(0.05)
    text = engine.transcribe(np.concatenate([samples, np.zeros(int(TRAILING_SECONDS * RATE), np.float32)]))
    if last:
        last.join()
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--takes", type=int, default=TAKES)
    parser.add_argument("--out")
    options = parser.parse_args()
    if options.takes <= SETTLING_TAKES:
        sys.exit("not measured: more than %d takes are needed" % SETTLING_TAKES)
    folder = tempfile.mkdtemp()
    report = []
    try:
        dictations = takes(options.takes, folder)
        engine = Engine(SOURCE, os.path.join(folder, "engine"))
        try:
            engine.request("v1/quorvane/bias", json.dumps({"words": WORDS, "boost": 9.0}).encode(), 30,
                           {"Content-Type": "application/json"})
            sizes = []
            for index, samples in enumerate(dictations):
                text = dictate(engine, samples)
                time.sleep(IDLE_SECONDS)
                server, worker = megabytes(engine.process.pid), megabytes(worker_of(engine))
                sizes.append((server, worker))
                print("take %3d: server %6.1f MB, worker %6.1f MB  %s" % (index + 1, server, worker, text[:60]))
            peak = megabytes(engine.process.pid, "VmHWM") + megabytes(worker_of(engine), "VmHWM")
            settled = sum(sizes[SETTLING_TAKES - 1])
            growth = [100.0 * (server + worker - settled) / settled for server, worker in sizes[SETTLING_TAKES:]]
            print("the engine after %d takes: %.0f MB; after %d: %.0f MB; largest growth since: %.1f %%; peak %.0f MB"
                  % (SETTLING_TAKES, settled, len(sizes), sum(sizes[-1]), max(growth), peak))
            report += [figure("RecogniserMemory/growthAfterTenTakes", growth, "pct"),
                       figure("RecogniserMemory/peak", [peak], "MB"),
                       figure("RecogniserMemory/engine", [server + worker for server, worker in sizes], "MB"),
                       figure("RecogniserMemory/server", [server for server, _ in sizes], "MB"),
                       figure("RecogniserMemory/worker", [worker for _, worker in sizes], "MB")]
        finally:
            engine.close()
    finally:
        shutil.rmtree(folder)
    if options.out:
        write_report(options.out, report)


if __name__ == "__main__":
    main()
