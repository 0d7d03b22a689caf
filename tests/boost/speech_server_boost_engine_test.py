"""The word boost on the real Linux recogniser, through the speech server's
HTTP interface on loopback: a name spoken by flite that the recogniser nearly
hears is written as spelled once boosted, in every sentence that holds it,
also where the previews of its take make the recogniser repeat itself, and
boost lists of two and of two hundred words leave ordinary sentences
recognised at least as well as without a list, compared case by case."""

import concurrent.futures
import io
import json
import os
import shutil
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "speechengine"))

from recogniser_test import LOOPING, RATE, flite_samples, loop_in, write_wav  # noqa: E402
from speech_server_test import SpeechServer, flite_take, with_model  # noqa: E402

# Sentences with a name the recogniser writes otherwise by itself (Stefan,
# Stevin, stubborn), and what it writes with the name boosted.
NAME_SENTENCES = [
    ("i will ask stevan to review the report", "I will ask Stevan to review the report."),
    ("stevan called about the invoice this morning", "Stevan called about the invoice this morning."),
    ("send the draft to stevan and maria", "Send the draft to Stevan and Maria."),
]
# The account's full name, which every user's list holds.
FULL_NAME = ["Sarah", "Smith"]


def wav_of(samples):
    """`samples` as the bytes of a 16 kHz WAV file."""
    out = io.BytesIO()
    write_wav(out, samples)
    return out.getvalue()


def data_lines(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as source:
        return [line.strip() for line in source if line.strip()]


def word_errors(reference, heard):
    """Substitutions, insertions and deletions between two word lists, letter case counting."""
    row = list(range(len(heard) + 1))
    for i, said in enumerate(reference, 1):
        diagonal, row[0] = row[0], i
        for j, written in enumerate(heard, 1):
            diagonal, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, diagonal + (said != written))
    return row[-1]


class Server(SpeechServer):
    """The speech server script on the stand-in packages, on a free port."""

    def __init__(self, folder):
        with_model(folder)
        super().__init__(folder, seconds=30)

    def post_json(self, path, body):
        request = urllib.request.Request(self.base + path, data=json.dumps(body).encode(),
                                         headers=self.headers(**{"Content-Type": "application/json"}))
        try:
            with urllib.request.urlopen(request, timeout=600) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, None

    def transcribe(self, wav):
        status, answer = self.transcription(wav)
        if status != 200:
            raise RuntimeError("the transcription failed with %d: %s" % (status, answer))
        return answer["text"]


class WordBoostOnTheRecogniserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.server = Server(cls.folder)
        cls.name_takes = [flite_take(said, 4.0, cls.folder) for said, _ in NAME_SENTENCES]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder)

    def tearDown(self):
        self.server.post_json("v1/quorvane/bias", {"words": [], "boost": 9.0})

    def transcribe_all(self, takes):
        # Two takes at once, as a live preview and a final take come.
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            return list(pool.map(self.server.transcribe, takes))

    def test_a_name_the_recogniser_nearly_hears_is_written_as_spelled_once_boosted(self):
        plain = self.transcribe_all(self.name_takes)
        for text in plain:
            self.assertNotIn("Stevan", text)
        self.assertEqual(self.server.post_json("v1/quorvane/bias", {"words": ["Stevan"], "boost": 9.0}),
                         (200, {"words": 1, "boost": 9.0}))
        self.assertEqual(self.transcribe_all(self.name_takes), [written for _, written in NAME_SENTENCES])
        # A body that fails validation leaves the list in force.
        self.assertEqual(self.server.post_json("v1/quorvane/bias", {"words": ["x"], "boost": "high"})[0], 422)
        self.assertIn("Stevan", self.server.transcribe(self.name_takes[0]))
        self.server.post_json("v1/quorvane/bias", {"words": [], "boost": 9.0})
        self.assertEqual(self.transcribe_all(self.name_takes), plain)

    def test_previews_that_make_the_recogniser_repeat_itself_answer_no_loop_with_the_name_boosted(self):
        self.server.post_json("v1/quorvane/bias", {"words": ["Stevan"], "boost": 9.0})
        take = flite_samples(LOOPING, self.folder)
        for end in range(RATE // 4, take.size, RATE // 4):
            with self.subTest(seconds=end / RATE):
                text = self.server.transcribe(wav_of(take[:end]))
                self.assertIsNone(loop_in(text, end / RATE), text)
        final = self.server.transcribe(wav_of(np.concatenate([take, np.zeros(RATE // 2, np.float32)])))
        self.assertIsNone(loop_in(final, take.size / RATE), final)
        self.assertIn("Stevan sent the sign contract on the second of June.", final)

    def test_boost_lists_do_not_raise_the_word_error_rate_of_ordinary_sentences(self):
        sentences = data_lines("ordinary-sentences.txt")
        many = data_lines("boost-words.txt")
        self.assertGreaterEqual(len(sentences), 50)
        self.assertEqual(len(many), 200)
        sentences = [(sentence, flite_take(sentence, 0.0, self.folder)) for sentence in sentences]
        total = sum(len(sentence.split()) for sentence, _ in sentences)
        rates, heard = {}, {}
        for name, words in (("without a list", []), ("with 2 words", FULL_NAME), ("with 200 words", many)):
            self.assertEqual(self.server.post_json("v1/quorvane/bias", {"words": words, "boost": 9.0})[1]["words"],
                             len(words))
            heard[name] = self.transcribe_all([take for _, take in sentences])
            errors = sum(word_errors(sentence.split(), text.split())
                         for (sentence, _), text in zip(sentences, heard[name]))
            rates[name] = errors / total
        print("word error rate over %d sentences (%d words): %s" % (
            len(sentences), total, ", ".join("%s %.4f" % item for item in rates.items())))
        self.assertLessEqual(rates["with 2 words"], rates["without a list"], rates)
        self.assertLessEqual(rates["with 200 words"], rates["without a list"], rates)
        # The sentence in which the full name once turned "so" into "Sarah" and
        # capitalised every word opening with an "s".
        self.assertEqual(heard["with 2 words"][0], heard["without a list"][0])


if __name__ == "__main__":
    unittest.main()
