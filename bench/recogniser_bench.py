#!/usr/bin/python3
"""The dictation recogniser of the Linux speech engine, measured through the
speech server script on a free port as the program reaches it:

- word error rate on recorded human speech that Debian packages ship with its
  transcript, aim <= 6 % over all of it, and per set: pocketsphinx-testdata's
  LibriVox and "cards" recordings, sphinxtrain's TIMIT sentence, the speaker
  test's channel names (alsa-utils, words in the file names) and the
  telephone prompts of the asterisk sounds (8 kHz, words in their prompt
  list); and on dictated sentences of our own (flite voices and espeak-ng),
  reported;
- compute per second of audio: the CPU time of the engine's processes per
  second of a take decoded whole, aim <= 60 ms;
- the same recorded sets heard in a room (`room_noise.py`): with 1 s of room
  before and after the words and under them (white noise at -55 dBFS, pink
  noise or mains hum at -50 dBFS), aim: at most 1 point more words wrong over
  all of it than as recorded, for each room; and as pairs of recordings with
  a pause of 2 s between them in the white room, aim <= 6 % words wrong;
- takes of speech answered with no text at all, over every take above, aim:
  none;
- single short words of 0.5 to 1.5 s, as a user says "Yes." or "Thanks."
  (the telephone prompts of one word, and flite's voices): how many are
  answered empty as they are and in each room, aim: no more in a room than
  as they are;
- stop -> text for takes of 5, 20 and 60 s of continuous recorded speech, of
  120 s of it and of 10 minutes of flite's voices, dictated in real time as
  the program dictates them (`dictation_road.py`: live previews of the take
  so far while it is spoken, the one on its way abandoned at the stop), aim
  p90 <= 400 ms; the CPU a minute of such dictation costs; the long takes in
  the white room, so that no stretch of them repeats another exactly;
- the engine's peak memory (the high-water marks of its processes added up),
  aim <= 545 MB, how long it takes to answer after launch, and the peak of
  its resident memory over a take of 120 s and of 10 minutes, aim: the longer
  take's at most 32 MB above the shorter's (the 10-minute take's own 16-bit
  samples are 15 MB more).

Run: /usr/bin/python3 bench/recogniser_bench.py [--quick] [--long] [--out FILE]
     [--engine SOURCE_TREE]   (measures another checkout's engine, e.g. an older one)
--long measures the takes of 120 s and 10 minutes alone.
With --out, the figures are written in the JSON shape of the other benchmarks'
reports, for bench/run-all.sh. A figure that cannot be measured fails the run.
It takes about 55 minutes, most of it the takes dictated in real time."""

import argparse
import gzip
import http.client
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import tempfile
import time
import urllib.request
import uuid
import wave
import zlib

import numpy as np

import dictation_road
import room_noise

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, ".."))
RECORDINGS = "/usr/share/pocketsphinx/test/data"
TIMIT_SENTENCE = "/usr/lib/x86_64-linux-gnu/sphinxtrain/python/cmusphinx/test/sa1"
CHANNEL_NAMES = "/usr/share/sounds/alsa"
PROMPTS = "/usr/share/asterisk/sounds/en_US_f_Allison"
PROMPT_LIST = "/usr/share/doc/asterisk-core-sounds-en/core-sounds-en.txt.gz"
# Prompts measured: the first of the list that are plain speech (no tones,
# no numbers written as digits).
PROMPT_COUNT = 63
KEY_HEADER = "X-Quorvane-Key"
# Dictations of each length measured, each of other words.
DICTATIONS = 5
# Takes of 120 s and 10 minutes measured, each of other words.
LONG_DICTATIONS = 3
RATE = 16000
# Seconds of room before and after the words, and between a pair of recordings.
ROOM_AROUND = 1.0
PAIR_PAUSE = 2.0
# Single words: their shortest and longest, the most taken of the telephone
# prompts, and those said by flite's voices.
SHORT_WORD_SECONDS = (0.5, 1.5)
SHORT_PROMPTS = 40
SHORT_WORDS = ["Yes.", "No.", "Thanks.", "Okay.", "Sure.", "Hello.", "Great.", "Stop.", "Maybe.", "Right.",
               "Perfect.", "Goodbye."]
FLITE_VOICES = ["slt", "awb", "rms"]
# Speaking rates of flite's voices in the 10-minute take (its duration stretch).
FLITE_STRETCHES = [0.9, 1.0, 1.15]
# The pauses between sentences of a long take, shortest and longest, in seconds.
LONG_TAKE_PAUSES = (0.35, 1.2)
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
    return resampled(samples, rate) if rate != RATE else samples


def resampled(samples, rate):
    """`samples` at `rate` as 16 kHz samples, limited to the band both rates
    hold, as a sound server's resampler gives them: straight lines between the
    samples would add tones above 4 kHz to a telephone prompt and fold the
    top of a 48 kHz recording into its speech."""
    count = int(round(len(samples) * RATE / rate))
    spectrum = np.fft.rfft(samples)
    kept = np.zeros(count // 2 + 1, dtype=spectrum.dtype)
    shared = min(kept.size, spectrum.size)
    kept[:shared] = spectrum[:shared]
    return (np.fft.irfft(kept, count) * count / len(samples)).astype(np.float32)


def wav_of(samples):
    """`samples` (floats, or 16-bit integers as a recorder holds them) as a WAV."""
    import io
    out = io.BytesIO()
    with wave.open(out, "wb") as target:
        target.setnchannels(1)
        target.setsampwidth(2)
        target.setframerate(RATE)
        if samples.dtype != np.int16:
            samples = (np.clip(samples, -1, 1) * 32767).astype("<i2")
        target.writeframes(samples.tobytes())
    return out.getvalue()


def transcribed(folder, listing):
    """(reference, samples) of every recording of a sphinx transcript file."""
    found = []
    with open(os.path.join(folder, listing), encoding="utf-8") as lines:
        for line in lines:
            match = re.match(r"<s> (.*) </s> \((.*)\)", line.strip())
            found.append((match.group(1).strip(), read_samples(os.path.join(folder, match.group(2) + ".wav"))))
    return found


def channel_names():
    """The speaker test's recordings but its noise, their words in their names."""
    names = sorted(name for name in os.listdir(CHANNEL_NAMES) if name.endswith(".wav") and name != "Noise.wav")
    return [(name[:-4].replace("_", " "), read_samples(os.path.join(CHANNEL_NAMES, name))) for name in names]


def prompt_list():
    """(words, path) of the prompts that are plain speech, in the list's order."""
    with gzip.open(PROMPT_LIST, "rt", encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = re.match(r"^([^;:\s/][^:\s]*): (.*)$", line.strip())
            if not match or "[" in match.group(2) or re.search(r"\d", match.group(2)):
                continue
            path = os.path.join(PROMPTS, match.group(1) + ".wav")
            if os.path.exists(path):
                yield match.group(2), path


def prompts():
    found = []
    for words, path in prompt_list():
        found.append((words, read_samples(path)))
        if len(found) == PROMPT_COUNT:
            break
    return found


def is_short_word(samples):
    return SHORT_WORD_SECONDS[0] <= len(samples) / RATE <= SHORT_WORD_SECONDS[1]


def short_words(folder):
    """Single words of 0.5 to 1.5 s: telephone prompts of one word, and
    flite's voices saying what a user answers with one."""
    found = []
    for words, path in prompt_list():
        if re.fullmatch(r"[A-Za-z'-]+\.?", words):
            samples = read_samples(path)
            if is_short_word(samples):
                found.append((words, samples))
        if len(found) == SHORT_PROMPTS:
            break
    for word in SHORT_WORDS:
        for voice in FLITE_VOICES:
            samples = spoken(folder, ["flite", "-voice", voice], word)
            if is_short_word(samples):
                found.append((word, samples))
    return found


def recordings():
    """The sets of recorded speech by name, each a list of (reference, samples)."""
    sa1 = TIMIT_SENTENCE + ".lsn"
    with open(sa1, encoding="utf-8") as lines:
        sentence = re.match(r"<s> (.*) </s>", lines.readline()).group(1)
    return {
        "librivox": transcribed(os.path.join(RECORDINGS, "librivox"), "transcription"),
        "cards": transcribed(os.path.join(RECORDINGS, "cards"), "cards.transcription"),
        "timit": [(sentence, read_samples(TIMIT_SENTENCE + ".wav"))],
        "channels": channel_names(),
        "prompts": prompts(),
    }


def spoken(folder, voice, text):
    """`text` said by `voice` (a flite or espeak-ng command line)."""
    path = os.path.join(folder, "voice.wav")
    subprocess.run(voice + (["-t", text, "-o", path] if voice[0] == "flite" else ["-w", path, text]),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_samples(path)


def dictated(folder):
    return [(text, spoken(folder, voice, text)) for text in DICTATED for voice in VOICES]


def flite_sentences(folder):
    """The dictated sentences in flite's voices, each at several speaking rates."""
    return [(text, spoken(folder, ["flite", "-voice", voice, "--setf", "duration_stretch=%g" % stretch], text))
            for stretch in FLITE_STRETCHES for voice in FLITE_VOICES for text in DICTATED]


def seed_of(*names):
    """A seed for the room of one take, the same on every run."""
    return zlib.crc32("/".join(str(name) for name in names).encode())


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

    def transcribe(self, samples, timeout=120, hold=None):
        """The text of `samples` (as `wav_of` takes them), sent as the program
        sends a take. `hold` is given the connection before the take goes
        out, so that it can be closed under the request (or refuse it by
        raising)."""
        boundary = "quorvane-" + str(uuid.uuid4()).upper()
        model = os.path.join(self.folder, "models", "parakeet-tdt-0.6b-v3-bf16")
        body = ("--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n" + model + "\r\n--"
                + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
                "Content-Type: audio/wav\r\n\r\n").encode() + wav_of(samples) + ("\r\n--" + boundary + "--\r\n").encode()
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.connect()
            if hold:
                hold(connection)
            connection.request("POST", "/v1/audio/transcriptions", body,
                               {"Content-Type": "multipart/form-data; boundary=" + boundary, KEY_HEADER: self.key})
            answer = connection.getresponse()
            if answer.status != 200:
                raise http.client.HTTPException("the engine answered HTTP %d" % answer.status)
            return json.loads(answer.read())["text"]
        finally:
            connection.close()

    def processes(self):
        """The server and every process below it."""
        found, pending = [], [self.process.pid]
        while pending:
            pid = pending.pop()
            found.append(pid)
            # A worker started again is a child of the thread that started it.
            try:
                for task in os.listdir("/proc/%d/task" % pid):
                    with open("/proc/%d/task/%s/children" % (pid, task), encoding="ascii") as children:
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

    def memory_megabytes(self, field):
        """A memory figure of /proc's status (VmHWM, VmRSS) over the engine's processes added up."""
        total = 0
        for pid in self.processes():
            try:
                with open("/proc/%d/status" % pid, encoding="ascii") as status:
                    total += next(int(line.split()[1]) for line in status if line.startswith(field + ":"))
            except (OSError, StopIteration):
                pass
        return total / 1024.0

    def peak_megabytes(self):
        return self.memory_megabytes("VmHWM")

    def resident_megabytes(self):
        return self.memory_megabytes("VmRSS")

    def close(self):
        self.process.terminate()
        self.process.wait(10)
        self.log.close()


class Heard:
    """What the engine made of clips: words wrong, words, and the takes answered empty."""

    def __init__(self, errors=0, words=0, empty=0):
        self.errors, self.words, self.empty = errors, words, empty

    def __add__(self, other):
        return Heard(self.errors + other.errors, self.words + other.words, self.empty + other.empty)

    def rate(self):
        return 100.0 * self.errors / max(self.words, 1)


def heard_of(engine, clips):
    heard = Heard()
    for reference, samples in clips:
        text = engine.transcribe(samples)
        wrong, count = word_errors(reference, text)
        heard += Heard(wrong, count, 0 if text.strip() else 1)
        if wrong:
            print("   %r -> %r" % (reference, text))
    return heard


def in_room(clips, kind, name):
    """`clips` with the room around and under them."""
    return [(reference, room_noise.in_room([samples], kind, seed_of(name, index, kind), ROOM_AROUND))
            for index, (reference, samples) in enumerate(clips)]


def paired(clips, name):
    """`clips` two by two (the last of an odd number with the first), 2 s
    apart in the white room."""
    pairs = []
    for index in range(0, len(clips), 2):
        (first, one), (second, other) = clips[index], clips[(index + 1) % len(clips)]
        pairs.append((first + " " + second, room_noise.in_room(
            [one, other], "white", seed_of(name, index, "pair"), ROOM_AROUND, PAIR_PAUSE)))
    return pairs


def continuous_take(clips, seconds, first, pauses=None):
    """Speech strung together from clip `first` on, with the short pauses of
    a person dictating between sentences (of 0.35 s, or seeded between the
    two of `pauses`), cut to `seconds`. Takes from different first clips end
    in different words: the engine remembers what it decoded, so a take
    dictated again would find its end decoded."""
    pieces, total = [], 0
    random = np.random.default_rng(seed_of("pauses", first))
    clips = clips[first % len(clips):] + clips[: first % len(clips)]
    while total < seconds * RATE:
        for _, samples in clips:
            pause = int((random.uniform(*pauses) if pauses else 0.35) * RATE)
            pieces += [samples, np.zeros(pause, np.float32)]
            total += len(samples) + pause
    return np.concatenate(pieces)[: int(seconds * RATE)]


def long_take(clips, seconds, first):
    """A long take of `clips` in the white room: the room makes every stretch
    of it unlike every other, though the words come round again."""
    take = continuous_take(clips, seconds, first, LONG_TAKE_PAUSES)
    return np.clip(take + room_noise.noise("white", take.size, seed_of("long", seconds, first)), -1, 1)


def write_report(path, report):
    """The figures of `report` as a benchmark's JSON report, for bench/run-all.sh."""
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"benchmarks": report}, out)


def figure(name, values, unit):
    ordered = sorted(values)
    pick = lambda q: ordered[min(len(ordered) - 1, int(q * (len(ordered) - 1) + 0.5))]
    return {"name": name, "run_name": name, "run_type": "iteration", "median_" + unit: pick(0.5),
            "p90_" + unit: pick(0.9), "max_" + unit: ordered[-1]}


def measure_recorded(engine, sets, report):
    """Words wrong in each recorded set as recorded and over all of it, and
    the CPU a second of audio costs; what was heard."""
    cpu = engine.cpu_seconds()
    heard = Heard()
    for name, clips in sets.items():
        found = heard_of(engine, clips)
        heard += found
        print("%s: %.1f %% words wrong over %d clips" % (name, found.rate(), len(clips)))
        report.append(figure("Recogniser/wordErrorRate/" + name, [found.rate()], "pct"))
    clips = [clip for found in sets.values() for clip in found]
    per_second = (engine.cpu_seconds() - cpu) / (sum(len(samples) for _, samples in clips) / RATE) * 1000.0
    print("recorded speech: %.1f %% words wrong over %d clips; %.1f ms of CPU per second of audio"
          % (heard.rate(), len(clips), per_second))
    report += [figure("Recogniser/wordErrorRateRecorded", [heard.rate()], "pct"),
               figure("Recogniser/computePerSecondOfAudio", [per_second], "ms")]
    return heard


def measure_rooms(engine, sets, as_recorded, report):
    """The recorded sets in each room, and as pairs 2 s apart in the white
    room; what was heard in all of them."""
    heard = Heard()
    for kind, level in room_noise.ROOMS.items():
        in_kind = Heard()
        for name, clips in sets.items():
            found = heard_of(engine, in_room(clips, kind, name))
            in_kind += found
            report.append(figure("Recogniser/wordErrorRateInRoom/%s/%s" % (kind, name), [found.rate()], "pct"))
        cost = in_kind.rate() - as_recorded.rate()
        print("in a room of %s noise at %g dBFS: %.1f %% words wrong, %+.1f points beside as recorded"
              % (kind, level, in_kind.rate(), cost))
        report.append(figure("Recogniser/roomCost/" + kind, [cost], "pct"))
        heard += in_kind
    across = Heard()
    for name, clips in sets.items():
        found = heard_of(engine, paired(clips, name))
        across += found
        report.append(figure("Recogniser/wordErrorRateAcrossPauses/" + name, [found.rate()], "pct"))
    print("pairs 2 s apart in the room: %.1f %% words wrong" % across.rate())
    report.append(figure("Recogniser/wordErrorRateAcrossPauses", [across.rate()], "pct"))
    return heard + across


def measure_short_words(engine, folder, report):
    """Single short words answered empty as they are and in each room."""
    words = short_words(folder)
    if not words:
        raise RuntimeError("no single words of %g to %g s were found" % SHORT_WORD_SECONDS)
    as_they_are = heard_of(engine, words).empty
    print("single words: %d of %d answered empty as they are" % (as_they_are, len(words)))
    report.append(figure("Recogniser/shortWordsAnsweredEmpty", [as_they_are], "takes"))
    for kind in room_noise.ROOMS:
        in_kind = heard_of(engine, in_room(words, kind, "short words")).empty
        print("single words in a room of %s noise: %d answered empty" % (kind, in_kind))
        report.append(figure("Recogniser/shortWordsMoreAnsweredEmptyInRoom/" + kind, [in_kind - as_they_are],
                             "takes"))


def measure_short_takes(engine, sets, folder, road, quick, report):
    """Everything but the long takes: words wrong as recorded, in rooms, across
    pauses and dictated; single words; stop -> text of takes of 5, 20 and 60
    s and the CPU they cost; the engine's peak memory."""
    recorded = sets["librivox"] + sets["cards"]
    engine.transcribe(recorded[0][1])
    as_recorded = measure_recorded(engine, sets, report)
    heard = as_recorded + measure_rooms(engine, sets, as_recorded, report)
    spoken_by_voices = heard_of(engine, dictated(folder))
    print("dictated sentences: %.1f %% words wrong" % spoken_by_voices.rate())
    report.append(figure("Recogniser/wordErrorRateDictated", [spoken_by_voices.rate()], "pct"))
    heard += spoken_by_voices
    print("takes of speech answered empty: %d" % heard.empty)
    report.append(figure("Recogniser/speechAnsweredEmpty", [heard.empty], "takes"))
    measure_short_words(engine, folder, report)

    count = 1 if quick else DICTATIONS
    short = measure_dictations(
        engine, [(seconds, [continuous_take(recorded, seconds, first) for first in range(count)])
                 for seconds in (5, 20, 60)], road, report)
    report.append(figure("Recogniser/cpuPerMinuteOfDictation", [run.cpu for run in short[60]], "s"))
    peak = engine.peak_megabytes()
    print("peak memory of the engine's processes: %.0f MB" % peak)
    report.append(figure("Recogniser/peakMemory", [peak], "MB"))


def measure_dictations(engine, takes, road, report):
    """Stop -> text of `takes` by length in seconds, dictated as the program
    dictates them; the takes dictated, by length."""
    dictated_takes = {}
    for seconds, samples_of in takes:
        runs = [dictation_road.dictate(engine, samples, road) for samples in samples_of]
        latencies = [run.latency * 1000.0 for run in runs]
        print("stop -> text, %d s take: median %.0f ms, max %.0f ms; %.1f s of CPU per minute of dictation; "
              "peak resident memory %.0f MB" % (seconds, statistics.median(latencies), max(latencies),
                                                 statistics.median(run.cpu for run in runs) * 60.0 / seconds,
                                                 max(run.peak for run in runs)))
        report.append(figure("Recogniser/stopToText/%ds" % seconds, latencies, "ms"))
        dictated_takes[seconds] = runs
    return dictated_takes


def measure_long_takes(engine, sets, folder, road, count, report):
    """Stop -> text of takes of 120 s and 10 minutes, and the engine's peak
    resident memory over each."""
    read_speech = [clip for found in sets.values() for clip in found]
    voices = flite_sentences(folder)
    long = measure_dictations(
        engine, [(120, [long_take(read_speech, 120, first) for first in range(count)]),
                 (600, [long_take(voices, 600, first) for first in range(count)])], road, report)
    peaks = {seconds: max(run.peak for run in runs) for seconds, runs in long.items()}
    for seconds, value in peaks.items():
        report.append(figure("Recogniser/takePeakMemory/%ds" % seconds, [value], "MB"))
    print("peak resident memory over a take: %.0f MB at 120 s, %.0f MB at 10 minutes" % (peaks[120], peaks[600]))
    report.append(figure("Recogniser/takeMemoryGrowth/600sOver120s", [peaks[600] - peaks[120]], "MB"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="one dictation of each length")
    parser.add_argument("--long", action="store_true", help="only the takes of 120 s and 10 minutes")
    parser.add_argument("--out")
    parser.add_argument("--engine", default=SOURCE)
    options = parser.parse_args()
    folder = tempfile.mkdtemp()
    report = []
    try:
        road = dictation_road.read_road(SOURCE)
        engine = Engine(options.engine, os.path.join(folder, "engine"))
        try:
            print("ready %.2f s after launch" % engine.ready_seconds)
            report.append(figure("Recogniser/readyAfterLaunch", [engine.ready_seconds * 1000.0], "ms"))
            sets = recordings()
            if not options.long:
                measure_short_takes(engine, sets, folder, road, options.quick, report)
            measure_long_takes(engine, sets, folder, road, 1 if options.quick else LONG_DICTATIONS, report)
        finally:
            engine.close()
    finally:
        shutil.rmtree(folder)
    if options.out:
        write_report(options.out, report)


if __name__ == "__main__":
    main()
