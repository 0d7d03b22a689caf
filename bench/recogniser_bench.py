#!/usr/bin/python3
"""The dictation recogniser of the Linux speech engine, measured through the
speech server script on a free port as the program reaches it:

- word error rate on recorded human speech that Debian packages ship with its
  transcript (pocketsphinx-testdata: LibriVox and "cards"), aim <= 6 %, and on
  dictated sentences of our own (flite voices and espeak-ng), reported;
- compute per second of audio: the CPU time of the engine's processes per
  second of a take decoded whole, aim <= 60 ms;
- stop -> text for takes of 5, 20 and 60 s of continuous speech, with a live
  preview of the take so far every 0.7 s while it is spoken (paced in real
  time), aim p90 <= 400 ms; the CPU a minute of such dictation costs;
- the engine's peak memory (the high-water marks of its processes added up),
  aim <= 545 MB, and how long it takes to answer after launch.

Run: /usr/bin/python3 bench/recogniser_bench.py [--quick] [--out FILE]
     [--engine SOURCE_TREE]   (measures another checkout's engine, e.g. an older one)
With --out, the figures are written in the JSON shape of the other benchmarks'
reports, for bench/run-all.sh. A figure that cannot be measured fails the run."""

import argparse
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import uuid
import wave

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, ".."))
RECORDINGS = "/usr/share/pocketsphinx/test/data"
KEY_HEADER = "X-Quorvane-Key"
PREVIEW_SECONDS = 0.7
RATE = 16000
# Sentences dictated by several synthetic voices.
DICTATED = [
    "please schedule a meeting with the marketing team for next tuesday afternoon",
    "she had your dark suit in greasy wash water all year",
    "the quarterly report is due at the end of the month",
    "can you send me the slides before lunch tomorrow",
    "remind me to call the dentist about my appointment",
    "we need to order more paper for the office printer",
    "the train leaves the station at half past seven",
    "thank you for your help with the project last week",
    "i think we should move the deadline to friday",
    "let me know if you have any questions about the budget",
]
VOICES = [["flite", "-voice", "slt"], ["flite", "-voice", "awb"], ["flite", "-voice", "rms"],
          ["espeak-ng", "-v", "en-us"]]


def normalised_words(text):
    text = text.lower().replace("mr.", "mister").replace("-", " ")
    return re.findall(r"[a-z0-9']+", text)


def word_errors(reference, heard):
    ref, hyp = normalised_words(reference), normalised_words(heard)
    row = list(range(len(hyp) + 1))
    for index, word in enumerate(ref, 1):
        previous, row[0] = row[0], index
        for column, other in enumerate(hyp, 1):
            previous, row[column] = row[column], min(row[column] + 1, row[column - 1] + 1,
                                                     previous + (word != other))
    return row[-1], len(ref)


def read_samples(path):
    with wave.open(path, "rb") as source:
        rate, frames = source.getframerate(), source.readframes(source.getnframes())
    samples = np.frombuffer(frames, dtype="<i2").astype(np.float32) / 32768.0
    if rate != RATE:
        count = int(round(len(samples) * RATE / rate))
        samples = np.interp(np.arange(count) * rate / RATE, np.arange(len(samples)), samples).astype(np.float32)
    return samples


def wav_of(samples):
    import io
    out = io.BytesIO()
    with wave.open(out, "wb") as target:
        target.setnchannels(1)
        target.setsampwidth(2)
        target.setframerate(RATE)
        target.writeframes((np.clip(samples, -1, 1) * 32767).astype("<i2").tobytes())
    return out.getvalue()


def recordings():
    """(reference, samples) of every recording with a transcript."""
    found = []
    with open(os.path.join(RECORDINGS, "librivox", "transcription"), encoding="utf-8") as lines:
        for line in lines:
            match = re.match(r"<s> (.*) </s> \((.*)\)", line.strip())
            found.append((match.group(1), read_samples(os.path.join(RECORDINGS, "librivox", match.group(2) + ".wav"))))
    with open(os.path.join(RECORDINGS, "cards", "cards.transcription"), encoding="utf-8") as lines:
        for line in lines:
            match = re.match(r"<s> (.*) </s> \((.*)\)", line.strip())
            found.append((match.group(1).strip(), read_samples(os.path.join(RECORDINGS, "cards", match.group(2) + ".wav"))))
    return found


def dictated(folder):
    found = []
    for text in DICTATED:
        for voice in VOICES:
            path = os.path.join(folder, "voice.wav")
            subprocess.run(voice + (["-t", text, "-o", path] if voice[0] == "flite" else ["-w", path, text]),
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found.append((text, read_samples(path)))
    return found


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Engine:
    """The server script of `tree` on a free port, with an engine folder made
    by that tree's scripts/make-engine.sh, with its dictation model (an older
    tree's uses Debian's model of its own)."""

    def __init__(self, tree, folder):
        self.folder = folder
        model = ["--model"] if tree == SOURCE else []
        subprocess.run([os.path.join(tree, "scripts", "make-engine.sh")] + model + [folder], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(tree, "resources", "engine", "speech-server.py"), encoding="utf-8") as source:
            script = "# quorvane engine bench" + source.read()
        self.port = free_port()
        self.base = "http://127.0.0.1:%d/" % self.port
        self.key = uuid.uuid4().hex
        environment = dict(os.environ, QV_ENGINE_ROOT=folder, QV_ENGINE_KEY=self.key)
        self.log = open(os.path.join(folder, "engine.log"), "wb")
        started = time.monotonic()
        self.process = subprocess.Popen(
            [os.path.join(folder, "mlx-venv", "bin", "python"), "-c", script, "--host", "127.0.0.1", "--port",
             str(self.port), "--log-dir", os.path.join(folder, "logs")],
            stdout=self.log, stderr=subprocess.STDOUT, env=environment)
        while time.monotonic() - started < 120:
            try:
                self.request("v1/models", None, 2)
                self.ready_seconds = time.monotonic() - started
                return
            except OSError:
                time.sleep(0.02)
        raise RuntimeError("the speech engine did not answer")

    def request(self, path, body, timeout, headers=None):
        request = urllib.request.Request(self.base + path, data=body, headers=dict(headers or {}, **{KEY_HEADER: self.key}))
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return answer.read()

    def transcribe(self, samples):
        boundary = "quorvane-" + str(uuid.uuid4()).upper()
        model = os.path.join(self.folder, "models", "parakeet-tdt-0.6b-v3-bf16")
        body = ("--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n" + model + "\r\n--"
                + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                "Content-Type: audio/wav\r\n\r\n").encode() + wav_of(samples) + ("\r\n--" + boundary + "--\r\n").encode()
        answer = self.request("v1/audio/transcriptions", body, 120,
                              {"Content-Type": "multipart/form-data; boundary=" + boundary})
        return json.loads(answer)["text"]

    def processes(self):
        """The server and every process below it."""
        found, pending = [], [self.process.pid]
        while pending:
            pid = pending.pop()
            found.append(pid)
            try:
                with open("/proc/%d/task/%d/children" % (pid, pid), encoding="ascii") as children:
                    pending += [int(child) for child in children.read().split()]
            except OSError:
                pass
        return found

    def cpu_seconds(self):
        total = 0.0
        for pid in self.processes():
            try:
                with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                total += (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
            except OSError:
                pass
        return total

    def peak_megabytes(self):
        total = 0
        for pid in self.processes():
            try:
                with open("/proc/%d/status" % pid, encoding="ascii") as status:
                    total += next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
            except (OSError, StopIteration):
                pass
        return total / 1024.0

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


def error_rate(engine, clips):
    errors = words = 0
    for reference, samples in clips:
        heard = engine.transcribe(samples)
        wrong, count = word_errors(reference, heard)
        errors, words = errors + wrong, words + count
        if wrong:
            print("   %r -> %r" % (reference, heard))
    return 100.0 * errors / max(words, 1)


def continuous_take(clips, seconds):
    """Recorded speech strung together, with the short pauses of a person
    dictating between sentences, cut to `seconds`."""
    pieces, total = [], 0
    while total < seconds * RATE:
        for _, samples in clips:
            pieces += [samples, np.zeros(int(0.35 * RATE), np.float32)]
            total += len(samples) + int(0.35 * RATE)
    return np.concatenate(pieces)[: int(seconds * RATE)]


def dictation(engine, samples):
    """Stop -> text in seconds of `samples` dictated in real time with a live
    preview every 0.7 s, and the engine's CPU seconds over the dictation."""
    cpu = engine.cpu_seconds()
    started = time.monotonic()
    spoken = len(samples) / RATE
    previews = []

    def preview_loop():
        while True:
            elapsed = time.monotonic() - started
            if elapsed >= spoken:
                return
            engine.transcribe(samples[: int(elapsed * RATE)])
            time.sleep(max(0.0, PREVIEW_SECONDS - (time.monotonic() - started - elapsed)))

    preview = threading.Thread(target=preview_loop)
    preview.start()
    time.sleep(max(0.0, spoken - (time.monotonic() - started)))
    stop = time.monotonic()
    engine.transcribe(samples)
    latency = time.monotonic() - stop
    preview.join()
    return latency, engine.cpu_seconds() - cpu


def figure(name, values, unit):
    ordered = sorted(values)
    pick = lambda q: ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]
    return {"name": name, "run_name": name, "run_type": "iteration", "median_" + unit: pick(0.5),
            "p90_" + unit: pick(0.9), "max_" + unit: ordered[-1]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="one dictation of each length")
    parser.add_argument("--out")
    parser.add_argument("--engine", default=SOURCE)
    options = parser.parse_args()
    folder = tempfile.mkdtemp()
    report = []
    try:
        engine = Engine(options.engine, os.path.join(folder, "engine"))
        try:
            print("ready %.2f s after launch" % engine.ready_seconds)
            recorded = recordings()
            engine.transcribe(recorded[0][1])
            cpu = engine.cpu_seconds()
            recorded_rate = error_rate(engine, recorded)
            audio_seconds = sum(len(samples) for _, samples in recorded) / RATE
            per_second = (engine.cpu_seconds() - cpu) / audio_seconds * 1000.0
            print("recorded speech: %.1f %% words wrong over %d clips; %.1f ms of CPU per second of audio"
                  % (recorded_rate, len(recorded), per_second))
            dictated_rate = error_rate(engine, dictated(folder))
            print("dictated sentences: %.1f %% words wrong" % dictated_rate)
            report += [figure("Recogniser/wordErrorRateRecorded", [recorded_rate], "pct"),
                       figure("Recogniser/wordErrorRateDictated", [dictated_rate], "pct"),
                       figure("Recogniser/computePerSecondOfAudio", [per_second], "ms"),
                       figure("Recogniser/readyAfterLaunch", [engine.ready_seconds * 1000.0], "ms")]
            for seconds in (5, 20, 60):
                latencies, costs = [], []
                for _ in range(1 if options.quick else 3):
                    latency, cost = dictation(engine, continuous_take(recorded, seconds))
                    latencies.append(latency * 1000.0)
                    costs.append(cost)
                print("stop -> text, %d s take: median %.0f ms, max %.0f ms; %.1f s of CPU per minute of dictation"
                      % (seconds, statistics.median(latencies), max(latencies),
                         statistics.median(costs) * 60.0 / seconds))
                report.append(figure("Recogniser/stopToText/%ds" % seconds, latencies, "ms"))
                if seconds == 60:
                    report.append(figure("Recogniser/cpuPerMinuteOfDictation", costs, "s"))
            peak = engine.peak_megabytes()
            print("peak memory of the engine's processes: %.0f MB" % peak)
            report.append(figure("Recogniser/peakMemory", [peak], "MB"))
        finally:
            engine.close()
    finally:
        shutil.rmtree(folder)
    if options.out:
        with open(options.out, "w", encoding="utf-8") as out:
            json.dump({"benchmarks": report}, out)


if __name__ == "__main__":
    main()
