"""What the speech server takes and what it refuses, through HTTP on loopback:
speech in every format a microphone gives is transcribed, audio no microphone
gives is refused with its reason and costs no memory for what its header
claims, and a runtime worker started again mid-run checks the model's files
as the first load did."""

import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

import numpy as np

from speech_server_test import (KEY_HEADER, MODEL_NAME, RECOGNISER, SENTENCE, SOURCE, SpeechServer, flite_take,
                                transcription_body, with_model, workers_of)

from mlx_audio import forms
from mlx_audio.audio_io import UnsupportedAudio, read_wav, resample, wav_bytes

SAID = "Please schedule a meeting with the marketing team for next Tuesday afternoon."
HAS_MODEL = os.path.isdir(os.path.join(RECOGNISER, "model"))


def wav_of(rate=16000, channels=1, bits=16, code=1, frames=b"", declared=None, extensible=False, block_align=None):
    """A WAV written by hand, so that its header may claim anything."""
    block_align = channels * bits // 8 if block_align is None else block_align
    form = struct.pack("<HHIIHH", 0xFFFE if extensible else code, channels, rate, rate * block_align, block_align, bits)
    if extensible:
        guid_tail = b"\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71"
        form += struct.pack("<HHI", 22, bits, 0) + struct.pack("<H", code) + guid_tail
    data_size = len(frames) if declared is None else declared
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(form)) + form + b"data" + struct.pack("<I", data_size) + frames
    return b"RIFF" + struct.pack("<I", min(len(body), 0xFFFFFFFF)) + body


def sox(source, target, *options):
    subprocess.run(["sox", source] + list(options) + [target], check=True)
    with open(target, "rb") as made:
        return made.read()


class WavReadingTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.original = os.path.join(cls.folder, "original.wav")
        with open(cls.original, "wb") as out:
            out.write(flite_take("hello there", 1.5, cls.folder))
        cls.samples, _ = read_wav(cls.original)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def test_every_encoding_taken_reads_as_the_same_sound(self):
        # As sox writes them: 24-bit, 32-bit and three channels in the
        # extensible header, 8-bit unsigned, floats with their own code.
        rows = (("8-bit", ["-b", "8"], 1 / 64), ("24-bit", ["-b", "24"], 1e-4), ("32-bit", ["-b", "32"], 1e-4),
                ("float", ["-e", "floating-point", "-b", "32"], 1e-4), ("stereo", ["-c", "2"], 1e-4),
                ("three channels", ["-c", "3"], 1e-4))
        for name, options, tolerance in rows:
            with self.subTest(name):
                made = sox(self.original, os.path.join(self.folder, name + ".wav"), *options)
                samples, rate = read_wav(made)
                self.assertEqual(rate, 16000)
                self.assertEqual(samples.size, self.samples.size)
                self.assertLess(float(np.abs(samples - self.samples).max()), tolerance)
        # A negative 24-bit sample keeps its sign.
        frames = bytes([0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F])
        samples, _ = read_wav(wav_of(bits=24, frames=frames, extensible=True))
        self.assertEqual(samples.tolist(), [-1.0, 8388607 / 8388608])

    def test_what_no_microphone_gives_is_refused_with_its_reason(self):
        second = b"\x00\x00" * 16000
        rows = (
            (wav_of(rate=1, frames=second), "the WAV's sample rate is 1 Hz; 8000 to 192000 Hz is taken"),
            (wav_of(rate=384000, frames=second), "the WAV's sample rate is 384000 Hz; 8000 to 192000 Hz is taken"),
            (wav_of(channels=0, block_align=0, frames=second), "the WAV has 0 channels; 1 to 8 are taken"),
            (wav_of(channels=9, frames=second * 9), "the WAV has 9 channels; 1 to 8 are taken"),
            (wav_of(bits=12, block_align=2, frames=second), "the WAV's samples are 12-bit integer; 8/16/24/32-bit "
                                                            "integer samples are taken"),
            (wav_of(bits=64, code=3, frames=second * 4, extensible=True),
             "the WAV's samples are 64-bit float; 32-bit float samples are taken"),
            (wav_of(bits=8, code=6, frames=second), "the WAV's encoding (format 6) is not PCM; only PCM or 32-bit "
                                                    "float audio is taken"),
            (wav_of(block_align=3, frames=second), "the WAV's frames are 3 bytes, not 2 for 1 channels of 16 bits"),
            (b"ID3\x03" + second, "the audio is not a WAV file (no RIFF WAVE header)"),
            (wav_of(frames=second)[:36], "the WAV has no data chunk"),
        )
        for wav, reason in rows:
            with self.subTest(reason):
                with self.assertRaises(UnsupportedAudio) as refusal:
                    read_wav(wav)
                self.assertEqual(str(refusal.exception), reason)

    def test_only_the_frames_the_file_holds_are_read_whatever_its_header_claims(self):
        # Four gigabytes claimed, one second and half a frame held.
        wav = wav_of(frames=b"\x01\x00" * 16000 + b"\x01", declared=0xFFFFFFF0)
        samples, rate = read_wav(wav)
        self.assertEqual((samples.size, rate), (16000, 16000))

    def test_going_down_keeps_what_the_new_rate_holds_and_lets_nothing_above_it_fold_in(self):
        def level(frequency, rate):
            seconds = np.arange(rate) / float(rate)
            out = resample(np.sin(2 * np.pi * frequency * seconds).astype(np.float32), rate, 16000)
            self.assertEqual(out.size, 16000)
            return float(np.sqrt(np.mean(out[400:-400] ** 2)) * np.sqrt(2))

        for rate in (44100, 48000, 192000):
            with self.subTest(rate=rate):
                self.assertGreater(level(1000, rate), 0.98)
                self.assertGreater(level(6000, rate), 0.9)
                # Heard at 16 kHz, 12 kHz would fold onto 4 kHz.
                self.assertLess(level(12000, rate), 0.01)


class FormsTest(unittest.TestCase):
    def test_a_form_gives_each_fields_first_content_as_it_was_sent(self):
        take = b"RIFF" + bytes(range(256)) * 4 + b"\r\n--quorvane-y"
        body = transcription_body(take, "quorvane-x", "the model")
        self.assertEqual(forms.boundary_of('multipart/form-data; boundary="quorvane-x"'), b"quorvane-x")
        found = forms.fields(bytearray(body), forms.boundary_of("multipart/form-data; boundary=quorvane-x"))
        self.assertEqual({name: bytes(value) for name, value in found.items()}, {"model": b"the model", "file": take})
        # A preamble before the first part; a name sent twice keeps its first.
        again = (b"preamble\r\n" + body[:-len(b"--\r\n")] + b"\r\nContent-Disposition: form-data; name=model"
                 b"\r\n\r\nanother\r\n--quorvane-x--\r\n")
        self.assertEqual(bytes(forms.fields(again, b"quorvane-x")["model"]), b"the model")

    def test_a_body_that_is_not_the_form_its_type_says_is_refused_with_why(self):
        for content_type, reason in (("application/json", "the request is not a multipart form"),
                                     ("multipart/form-data", "the form names no boundary")):
            with self.subTest(content_type), self.assertRaisesRegex(forms.FormError, reason):
                forms.boundary_of(content_type)
        body = transcription_body(b"RIFF", "quorvane-x")
        for cut, reason in ((b"", "no part"), (body[:-len(b"\r\n--quorvane-x--\r\n")], "no closing boundary"),
                            (body[:body.index(b"\r\n\r\n")], "no end to its headers"),
                            (b"--quorvane-x", "ends inside a boundary line")):
            with self.subTest(reason), self.assertRaisesRegex(forms.FormError, reason):
                forms.fields(cut, b"quorvane-x")


class MeasuredServer(SpeechServer):
    """The speech server, its memory and its worker seen from outside."""

    def memory_kib(self, field="VmHWM"):
        """The server's peak (VmHWM) or present (VmRSS) resident memory."""
        with open("/proc/%d/status" % self.process.pid, encoding="ascii") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
        raise RuntimeError("no %s for the server" % field)

    def worker(self):
        """The pid of the runtime worker this server started."""
        workers = workers_of(self.process.pid)
        if not workers:
            raise RuntimeError("the server has no runtime worker")
        return workers[0]


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class ServerFormatsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        with_model(cls.folder)
        cls.server = MeasuredServer(cls.folder)
        cls.take = os.path.join(cls.folder, "take.wav")
        with open(cls.take, "wb") as out:
            out.write(flite_take(SENTENCE, 8.0, cls.folder))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder)

    def test_speech_in_every_format_a_microphone_gives_is_transcribed(self):
        rows = (("stereo 44.1 kHz", ["-c", "2", "-r", "44100"]), ("8-bit", ["-b", "8"]),
                ("48 kHz 24-bit", ["-r", "48000", "-b", "24"]),
                ("96 kHz float", ["-r", "96000", "-e", "floating-point", "-b", "32"]),
                ("192 kHz 32-bit", ["-r", "192000", "-b", "32"]), ("three channels 48 kHz", ["-c", "3", "-r", "48000"]))
        for name, options in rows:
            with self.subTest(name):
                wav = sox(self.take, os.path.join(self.folder, name + ".wav"), *options)
                self.assertEqual(self.server.transcription(wav), (200, {"text": SAID}))
        # Telephone sound loses some words, never all of them.
        status, answer = self.server.transcription(sox(self.take, os.path.join(self.folder, "8k.wav"),
                                                       "-c", "8", "-r", "8000"))
        self.assertEqual(status, 200)
        self.assertIn("marketing team", answer["text"])

    def test_a_request_without_a_take_or_without_a_form_is_refused_with_the_reason(self):
        def answer(body, content_type):
            request = urllib.request.Request(self.server.base + "v1/audio/transcriptions", data=body,
                                             headers={"Content-Type": content_type, KEY_HEADER: self.server.key})
            try:
                with urllib.request.urlopen(request, timeout=60) as reply:
                    return reply.status, json.loads(reply.read())
            except urllib.error.HTTPError as error:
                return error.code, json.loads(error.read())

        model_only = (b"--x\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\n" + self.server.model.encode()
                      + b"\r\n--x--\r\n")
        self.assertEqual(answer(model_only, "multipart/form-data; boundary=x"),
                         (422, {"detail": "the form has no file"}))
        self.assertEqual(answer(b"{}", "application/json"),
                         (400, {"detail": "could not read the form: the request is not a multipart form"}))
        with open(self.take, "rb") as take:
            self.assertEqual(answer(transcription_body(take.read(), "b", self.server.model)[:-8],
                                    "multipart/form-data; boundary=b"),
                             (400, {"detail": "could not read the form: a part of the form has no closing boundary"}))

    def test_a_long_take_is_let_go_once_it_is_answered(self):
        with open(self.take, "rb") as take:
            said = take.read()
        self.assertEqual(self.server.transcription(said), (200, {"text": SAID}))
        before = self.server.memory_kib("VmRSS")
        # Ten minutes of a dictation, the sentence at their end: 19 MB sent.
        samples, _ = read_wav(said)
        long = np.concatenate([np.zeros(600 * 16000, np.float32), samples])
        self.assertEqual(self.server.transcription(wav_bytes(long, 16000)), (200, {"text": SAID}))
        # The thread that decoded it drops its last hold of the upload just
        # after the answer is on its way; on a loaded machine, a moment after.
        deadline = time.monotonic() + 5
        while self.server.memory_kib("VmRSS") - before >= 4 * 1024 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertLess(self.server.memory_kib("VmRSS") - before, 4 * 1024)

    def test_audio_no_microphone_gives_is_refused_and_costs_nothing_for_what_its_header_claims(self):
        before = self.server.memory_kib()
        # 8 KB of samples said to be one a second: sixteen thousand times as
        # many at the recogniser's rate.
        rows = ((wav_of(rate=1, frames=b"\x10\x00" * 4000), "the WAV's sample rate is 1 Hz; 8000 to 192000 Hz is taken"),
                (wav_of(channels=3, bits=12, block_align=6, frames=b"\0" * 6000),
                 "the WAV's samples are 12-bit integer; 8/16/24/32-bit integer samples are taken"))
        for wav, reason in rows:
            with self.subTest(reason):
                self.assertEqual(self.server.transcription(wav), (400, {"detail": "could not read the audio: " + reason}))
        # A header that claims four gigabytes of a second of sound.
        claimed = wav_of(frames=b"\0\0" * 16000, declared=0xFFFFFFF0)
        self.assertEqual(self.server.transcription(claimed), (200, {"text": ""}))
        self.assertLess(self.server.memory_kib() - before, 64 * 1024)
        with open(self.take, "rb") as take:
            self.assertEqual(self.server.transcription(take.read()), (200, {"text": SAID}))


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class RestartedWorkerTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        model = os.path.join(self.folder, "models", MODEL_NAME)
        # Copies: the test damages a file of its own.
        shutil.copytree(os.path.join(RECOGNISER, "model"), model)
        shutil.copy(os.path.join(SOURCE, "resources", "engine-model", "config.json"), model)
        self.server = MeasuredServer(self.folder)
        self.addCleanup(self.server.stop)

    def test_a_worker_started_again_refuses_an_encoder_damaged_since_the_first_load(self):
        self.assertEqual(self.server.transcription(flite_take("hello there", 1.5, self.folder)),
                         (200, {"text": "Hello there."}))
        encoder = os.path.join(self.server.model, "encoder_model.onnx")
        with open(encoder, "r+b") as network:
            network.seek(os.path.getsize(encoder) // 2)
            block = network.read(64)
            network.seek(-64, os.SEEK_CUR)
            network.write(bytes(byte ^ 0xFF for byte in block))
        worker = self.server.worker()
        os.kill(worker, signal.SIGKILL)
        reason = ("the dictation model in %s did not load: encoder_model.onnx is damaged (its contents are not the "
                  "model's); it was set aside and Quorvane repairs it at its next start" % self.server.model)
        # Takes the server has not heard before, which only a worker can decode.
        for words in ("good morning", "thank you"):
            self.assertEqual(self.server.transcription(flite_take(words, 1.5, self.folder)), (503, {"detail": reason}))
        self.assertFalse(os.path.exists(encoder))
        self.assertTrue(os.path.isfile(encoder + ".damaged"))


if __name__ == "__main__":
    unittest.main()
