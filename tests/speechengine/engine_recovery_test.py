"""The engine on a failing machine: a recogniser worker stopped (SIGSTOP) in
the middle of a take or between takes, seen in process and through the
server, and a full disk under the server's logs and temporary folder, made
for real as a small tmpfs in a private mount namespace."""

import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

import numpy as np

from speech_server_test import (HERE, KEY_HEADER, RECOGNISER, SENTENCE, SOURCE, flite_take, recording, start_server,
                                transcription, transcription_body, with_model, workers_of)
from recogniser_test import ModelTest, samples_of, write_wav

from mlx_audio.audio_io import wav_bytes
from mlx_audio.stt.models.parakeet import loading, runtime

HAS_MODEL = os.path.isdir(os.path.join(RECOGNISER, "model"))
CARDS = "cards/002.wav"
CARDS_TEXT = "Four queen of clubs."
SILENCE = wav_bytes(np.zeros(8000, np.float32), 16000)
# A new worker's start and load, on a busy machine.
NEW_WORKER_SECONDS = 5.0
LONG_TEXT = "Please schedule a meeting with the marketing team for next Tuesday afternoon."
GIVEN_UP_TEXT = ("The quarterly report is due at the end of the month, send your figures to the finance office "
                 "early. We will go through them together on Friday morning.")


def alive(pid):
    """Whether process `pid` is there and not a zombie."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def started_at(pid):
    """When process `pid` started (clock ticks after boot), or None when it is gone."""
    try:
        with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
            return int(stat.read().rsplit(")", 1)[1].split()[19])
    except OSError:
        return None


class Stopped:
    """Processes this test stopped; each is let go on at the end, by its own
    id, while that id is still the process's."""

    def __init__(self, test):
        self.pids = []
        self._started = {}
        test.addCleanup(self.go_on)

    def stop(self, pid):
        self.pids.append(pid)
        self._started[pid] = started_at(pid)
        os.kill(pid, signal.SIGSTOP)

    def go_on(self):
        for pid in self.pids:
            if started_at(pid) == self._started[pid]:
                os.kill(pid, signal.SIGCONT)


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class StoppedWorkerInProcessTest(ModelTest):
    takes = 0

    def take(self):
        """The cards recording, a little quieter each time, so that no take is
        found decoded already."""
        type(self).takes += 1
        path = os.path.join(self.folder, "take%d.wav" % self.takes)
        write_wav(path, samples_of(CARDS) * (1.0 - 0.01 * self.takes))
        return path

    def stop_at_step(self, number, stopped):
        """Stops the worker (SIGSTOP) just before the decode's step `number`."""
        step = loading.RUNTIME.step
        steps = []

        def stopping(*args):
            steps.append(1)
            if len(steps) == number:
                stopped.stop(loading.RUNTIME._process.pid)
            return step(*args)

        loading.RUNTIME.step = stopping
        self.addCleanup(vars(loading.RUNTIME).pop, "step", None)

    def test_a_worker_stopped_mid_take_is_ended_within_the_steps_deadline_and_the_next_take_is_heard(self):
        self.assertEqual(self.model.generate(self.take()).text, CARDS_TEXT)
        stopped = Stopped(self)
        self.stop_at_step(3, stopped)
        take = self.take()
        started = time.monotonic()
        with self.assertRaises(runtime.WorkerRestarted) as failure:
            self.model.generate(take)
        waited = time.monotonic() - started
        self.assertIn("did not answer a step within", str(failure.exception))
        self.assertLess(waited, runtime.answer_seconds(3.0) + 2.0)
        self.assertFalse(alive(stopped.pids[0]), "the stopped worker is ended")
        # The decode lost is not remembered: the same take is decoded anew on a new worker.
        self.assertEqual(self.model.generate(take).text, CARDS_TEXT)
        # Let go on, the old worker delivers nothing to the takes after.
        stopped.go_on()
        self.assertEqual(self.model.generate(self.take()).text, CARDS_TEXT)

    def test_the_servers_transcription_decodes_a_take_whose_worker_stopped_mid_decode_again(self):
        from mlx_audio import server
        stopped = Stopped(self)
        self.stop_at_step(3, stopped)
        with open(self.take(), "rb") as take:
            wav = take.read()
        started = time.monotonic()
        answer = server.transcribe(wav, self.model.name)
        self.assertEqual(answer, {"text": CARDS_TEXT})
        self.assertLess(time.monotonic() - started, runtime.answer_seconds(3.0) + NEW_WORKER_SECONDS)
        self.assertEqual(len(stopped.pids), 1)
        self.assertFalse(alive(stopped.pids[0]))

    def test_a_worker_stopped_between_takes_costs_the_next_take_one_deadline_but_not_its_text(self):
        self.assertEqual(self.model.generate(self.take()).text, CARDS_TEXT)
        stopped = Stopped(self)
        stopped.stop(loading.RUNTIME._process.pid)
        started = time.monotonic()
        # The take's first request, its encode, stands alone: it is sent again to a new worker.
        self.assertEqual(self.model.generate(self.take()).text, CARDS_TEXT)
        self.assertLess(time.monotonic() - started, runtime.answer_seconds(3.0) + NEW_WORKER_SECONDS)
        self.assertFalse(alive(stopped.pids[0]))

    def test_the_health_check_asks_the_worker_and_a_stopped_one_is_ended_and_started_again(self):
        self.assertIsNone(loading.RUNTIME.unanswered())
        stopped = Stopped(self)
        stopped.stop(loading.RUNTIME._process.pid)
        started = time.monotonic()
        reason = loading.RUNTIME.unanswered()
        self.assertLess(time.monotonic() - started, runtime.CHECK_SECONDS + 0.5)
        self.assertEqual(reason, "the recogniser's runtime did not answer a check within 1.0 s and was ended")
        self.assertFalse(alive(stopped.pids[0]))
        self.assertIsNone(loading.RUNTIME.unanswered())
        self.assertEqual(self.model.generate(self.take()).text, CARDS_TEXT)


# A worker that answers every check with the number of the request before it,
# as a worker out of step would answer an earlier request late.
OUT_OF_STEP_WORKER = """#!/usr/bin/python3
import json, struct, sys
source, sink = sys.stdin.buffer, sys.stdout.buffer
while True:
    lengths = source.read(8)
    if len(lengths) < 8:
        break
    header_length, payload_length = struct.unpack("<II", lengths)
    header = json.loads(source.read(header_length))
    source.read(payload_length)
    answer = {"id": header["id"] - (header["op"] == "check"), "vocabulary": 3}
    text = json.dumps(answer).encode()
    sink.write(struct.pack("<II", len(text), 0) + text)
    sink.flush()
"""


class OutOfStepWorkerTest(unittest.TestCase):
    def test_an_answer_to_another_request_is_never_taken_for_this_ones(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        worker = os.path.join(folder, "worker")
        with open(worker, "w", encoding="utf-8") as out:
            out.write(OUT_OF_STEP_WORKER)
        os.chmod(worker, 0o700)
        saved = os.environ.get("QV_NODE")
        os.environ["QV_NODE"] = worker
        self.addCleanup(lambda: os.environ.pop("QV_NODE") if saved is None else os.environ.update(QV_NODE=saved))
        out_of_step = runtime.Runtime()
        self.addCleanup(out_of_step.close)
        out_of_step.load(folder)
        # Sent again to a new worker, out of step as well: a failure, never the other answer.
        with self.assertRaises(runtime.RuntimeFailure) as failure:
            out_of_step.check()
        self.assertRegex(str(failure.exception), r"the worker answered request \d+ in place of \d+")


class Client:
    def __init__(self, port, key, model):
        self.port = port
        self.base = "http://127.0.0.1:%d/" % port
        self.key = key
        self.model = model

    def models_status(self, timeout=5):
        request = urllib.request.Request(self.base + "v1/models", headers={KEY_HEADER: self.key})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def wait_until_up(self, server, seconds=90):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and server.poll() is None:
            try:
                if self.models_status(2)[0] == 200:
                    return True
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.1)
        return False

    def transcribe(self, wav, timeout=120):
        """The status and answer of a transcription of `wav`."""
        return transcription(self.base, self.key, self.model, wav, timeout)

@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class StoppedWorkerServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        model = with_model(cls.folder)
        cls.log = open(os.path.join(cls.folder, "engine.log"), "wb")
        port, key, cls.server = start_server(cls.folder, output=cls.log)
        cls.client = Client(port, key, model)
        if not cls.client.wait_until_up(cls.server):
            cls.tearDownClass()
            raise RuntimeError("the speech server did not answer")
        # The same sentence said eight times, each ended: 33 s of speech.
        cls.long_take = flite_take(" ".join([LONG_TEXT] * 8), 40.0, cls.folder)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(10)
        cls.log.close()
        shutil.rmtree(cls.folder)

    @staticmethod
    def cpu_ticks(pid):
        try:
            with open("/proc/%d/stat" % pid, encoding="ascii") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            return int(fields[11]) + int(fields[12])
        except OSError:
            return 0

    def worker(self):
        """The server's one worker; a take of silence starts one where an
        earlier test left none."""
        if not workers_of(self.server.pid):
            self.assertEqual(self.client.transcribe(SILENCE)[0], 200)
        workers = workers_of(self.server.pid)
        self.assertEqual(len(workers), 1, workers)
        return workers[0]

    def test_a_take_whose_worker_stops_mid_decode_answers_in_time_and_nothing_old_comes_after(self):
        stopped = Stopped(self)
        answers = {}

        def send():
            started = time.monotonic()
            answers["long"] = self.client.transcribe(self.long_take)
            answers["seconds"] = time.monotonic() - started

        worker = self.worker()
        idle = self.cpu_ticks(worker)
        sending = threading.Thread(target=send)
        sending.start()
        # The worker is at work on the take's stretches: stopped in the middle.
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and self.cpu_ticks(worker) < idle + 40:
            time.sleep(0.02)
        stopped.stop(worker)
        sending.join(60)
        self.assertFalse(sending.is_alive(), "the take was answered")
        status, answer = answers["long"]
        # Decoded again from its start on a new worker.
        self.assertEqual(status, 200, answer)
        # Whole: every sentence said is there, each once.
        self.assertEqual(answer["text"], " ".join([LONG_TEXT] * 8))
        # Far within the program's wait for a take (120 s), which it once ran out.
        self.assertLess(answers["seconds"], 30)
        self.assertFalse(alive(worker), "the stopped worker was ended")

        # The next take is heard, and the old worker, let go on, delivers nothing.
        stopped.go_on()
        self.assertEqual(self.client.transcribe(recording(CARDS)), (200, {"text": CARDS_TEXT}))
        self.assertEqual(len(workers_of(self.server.pid)), 1)

    def test_a_take_whose_client_hangs_up_stops_decoding(self):
        # As the program gives up a preview at the stop: the take is sent, and
        # the connection closed while the take waits for the (stopped) worker.
        take = flite_take(GIVEN_UP_TEXT, 14.0, self.folder)
        boundary = "quorvane-given-up"
        body = transcription_body(take, boundary, self.client.model)
        stopped = Stopped(self)
        worker = self.worker()
        stopped.stop(worker)
        with socket.create_connection(("127.0.0.1", self.client.port)) as sent:
            sent.sendall(("POST /v1/audio/transcriptions HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n%s: %s\r\n"
                          "Content-Type: multipart/form-data; boundary=%s\r\nContent-Length: %d\r\n\r\n"
                          % (self.client.port, KEY_HEADER, self.client.key, boundary, len(body))).encode() + body)
            # Read, and waiting for the worker: no answer comes.
            sent.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                sent.recv(1)
        time.sleep(0.5)
        before = self.cpu_ticks(worker)
        stopped.go_on()
        time.sleep(3.0)
        given_up = self.cpu_ticks(worker) - before

        # The same take waited for is decoded whole: nothing of it was decoded
        # for the client that hung up.
        before = self.cpu_ticks(worker)
        self.assertEqual(self.client.transcribe(take), (200, {"text": GIVEN_UP_TEXT}))
        waited = self.cpu_ticks(worker) - before
        # What the take given up cost is hearing where its speech is, no more.
        self.assertLess(given_up, waited / 2, "ticks of the worker's CPU for the take given up and waited for")

    def test_the_model_list_answers_only_while_the_recogniser_answers(self):
        self.assertEqual(self.client.models_status()[0], 200)
        stopped = Stopped(self)
        worker = self.worker()
        stopped.stop(worker)
        status, answer = self.client.models_status()
        self.assertEqual(status, 503, answer)
        self.assertEqual(answer["detail"], "the recogniser's runtime did not answer a check within 1.0 s and was ended")
        self.assertFalse(alive(worker))
        # The next check starts a new worker, which answers.
        self.assertEqual(self.client.models_status()[0], 200)
        self.assertNotEqual(self.worker(), worker)
        self.assertEqual(self.client.transcribe(recording(CARDS)), (200, {"text": CARDS_TEXT}))


def can_mount():
    return os.geteuid() == 0 and shutil.which("nsenter")


class OnAFullDisk(unittest.TestCase):
    """A server with a small disk of its own, a tmpfs in a mount namespace of
    the server's own (`on_full_disk.py`) on the folder its class's
    `disk_in(folder)` names; its log folder and its output are on it."""

    DISK_BYTES = 8 << 20

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.model = with_model(cls.folder)
        cls.on = cls.disk_in(cls.folder)
        prefix = ["/usr/bin/python3", os.path.join(HERE, "on_full_disk.py"), str(cls.DISK_BYTES), cls.on, cls.folder,
                  SOURCE, RECOGNISER, "--"]
        port, key, cls.server = start_server(cls.folder, prefix, log_dir=os.path.join(cls.on, "logs"))
        cls.client = Client(port, key, cls.model)
        cls.namespace = None
        if not cls.client.wait_until_up(cls.server):
            cls.tearDownClass()
            raise RuntimeError("the speech server did not answer")
        # Held open, the namespace and its disk outlive the server.
        cls.namespace = os.open("/proc/%d/ns/mnt" % cls.server.pid, os.O_RDONLY)

    @classmethod
    def tearDownClass(cls):
        if cls.server.poll() is None:
            cls.server.terminate()
            cls.server.wait(10)
        if cls.namespace is not None:
            os.close(cls.namespace)
        shutil.rmtree(cls.folder)

    def on_disk(self, command):
        """Runs the shell `command` in the server's mount namespace with "$0"
        the disk's folder; its output."""
        return subprocess.run(["nsenter", "--mount=/proc/self/fd/%d" % self.namespace, "sh", "-c", command, self.on],
                              check=False, capture_output=True, pass_fds=(self.namespace,)).stdout

    def fill(self):
        # The log's last page is filled too, with empty lines: a short line would still fit in it.
        self.on_disk('cat /dev/zero > "$0/filler" 2>/dev/null; yes "" >> "$0/engine.log" 2>/dev/null; true')
        self.addCleanup(self.free)
        self.assertEqual(self.on_disk('df -k --output=avail "$0" | tail -1').decode().strip(), "0")

    def free(self):
        self.on_disk('rm -f "$0/filler"')

    def log_once_ended(self):
        """The server's output, once it has ended (as asked, exit 0)."""
        self.server.terminate()
        self.assertEqual(self.server.wait(20), 0)
        return self.on_disk('cat "$0/engine.log"')


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
@unittest.skipUnless(can_mount(), "only root can make a tmpfs in a mount namespace of its own")
class FullDiskTest(OnAFullDisk):
    """Every folder a temporary file may go to and the logs on the full disk."""

    @staticmethod
    def disk_in(folder):
        return "/tmp"

    def test_takes_are_heard_while_the_disk_is_full_and_the_log_goes_on_once_space_is_back(self):
        short = recording(CARDS)
        # Over a mebibyte: more than a form's file is held in memory by default.
        long_take = flite_take(SENTENCE, 40.0, self.folder)
        self.assertGreater(len(long_take), 1 << 20)
        self.fill()
        for _ in range(3):
            self.assertEqual(self.client.transcribe(short), (200, {"text": CARDS_TEXT}))
        self.assertEqual(self.client.transcribe(long_take), (200, {"text": LONG_TEXT}))
        self.assertEqual(self.client.models_status()[0], 200)
        status, answer = self.client.transcribe(b"not a wav")
        self.assertEqual(status, 400, answer)
        self.assertEqual(self.client.transcribe(short), (200, {"text": CARDS_TEXT}))

        self.free()
        self.assertEqual(self.client.transcribe(long_take), (200, {"text": LONG_TEXT}))
        # The server writes its log again: its words as it ends are there.
        self.assertIn(b"Finished server process", self.log_once_ended())


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
@unittest.skipUnless(can_mount(), "only root can make a tmpfs in a mount namespace of its own")
class FullLogDiskTest(OnAFullDisk):
    """The logs alone on the full disk, the temporary folders elsewhere."""

    @staticmethod
    def disk_in(folder):
        disk = os.path.join(folder, "disk")
        os.makedirs(disk)
        return disk

    def post(self, path, body):
        request = urllib.request.Request(self.client.base + path, data=json.dumps(body).encode(),
                                         headers={"Content-Type": "application/json", KEY_HEADER: self.client.key})
        try:
            with urllib.request.urlopen(request, timeout=120) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("utf-8", "replace")

    def test_a_request_that_writes_to_the_log_is_answered_while_the_log_cannot_be_written(self):
        # A voice adapter's fit reports itself in the log as it ends.
        clip = base64.b64encode(recording(CARDS)).decode("ascii")
        self.assertEqual(self.post("v1/quorvane/adapt/clip", {"text": CARDS_TEXT, "audio": clip}),
                         (200, {"clips": 1}))
        self.fill()
        status, answer = self.post("v1/quorvane/adapt/fit", {})
        self.assertEqual(status, 200, answer)
        self.assertEqual((answer["ok"], answer["clips"]), (True, 1))
        self.assertEqual(self.client.transcribe(recording(CARDS)), (200, {"text": CARDS_TEXT}))
        self.free()
        log = self.log_once_ended()
        self.assertNotIn(b"voice adapter:", log)
        self.assertIn(b"Finished server process", log)


if __name__ == "__main__":
    unittest.main()
