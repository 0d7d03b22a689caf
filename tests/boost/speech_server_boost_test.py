"""The recogniser word boost of the speech server script: the matcher on a toy
vocabulary, whole-word choices and the replaced decode on the Linux
recogniser's decoding with its model's scores scripted, the word-list
endpoint's limits, and what a long list costs the real recogniser."""

import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "speechengine"))

from speech_server_test import flite_take, load_script_helpers, with_model  # noqa: E402  (puts the stand-ins on the path)

import mlx.core as mx  # noqa: E402
from mlx_audio.stt.models.parakeet import parakeet  # noqa: E402
from mlx_audio.stt.models.parakeet.takes import Stretches  # noqa: E402

# Loaded once: the script patches the recogniser class when it runs.
SCRIPT = load_script_helpers()
S = "\u2581"
TOY = ["<unk>", "", S + "new", S + "ne", "w", S + "york", S + "yo", "rk", S + "n", "e", S + "cat", "s", S]


def send(words, boost=9.0):
    return SCRIPT["_qv_set_bias"](SCRIPT["_QVBiasRequest"](words=words, boost=boost))


class ScriptedRecogniser(parakeet.ParakeetTDT):
    """The Linux recogniser's decoding, with its model's scores replaced by
    fixed alternatives: texts (pieces in lower case, words opened by S) and
    their log probabilities. After a text so far, a piece scores the log
    probability of the alternatives that go on with it among those that agree
    with the text; a piece in capitals scores 2 below its lower-case one."""

    LETTERS = "abcdefghijklmnopqrstuvwxyz'"

    def __init__(self, scored):
        self.name = "scripted"
        self.preprocessor_config = parakeet.PreprocessArgs()
        letters = self.LETTERS + self.LETTERS.upper()
        self.vocabulary = ["<unk>", "<s>", "</s>"] + [S + c for c in letters] + list(letters)
        self.ids = {piece: index for index, piece in enumerate(self.vocabulary)}
        self.blank_id = len(self.vocabulary)
        self.durations = list(parakeet.DURATIONS)
        self.scored = scored
        self.decoder = self.feed
        self.joint = parakeet.JointNetwork(self.vocabulary)

    def encode(self, samples):
        return parakeet.Encoded(None, 0)

    def feed(self, token, state):
        text, cell = state
        text = "" if isinstance(text, parakeet.DecoderState) else text
        if token is not None:
            text = (text or "") + self.vocabulary[int(np.asarray(token))]
        return self.scores(text or ""), (text or "", cell)

    def scores(self, text):
        logits = np.full(32768, -1.0e9, np.float32)
        spoken = text.lower()
        consistent = [(said, score) for said, score in self.scored if said.startswith(spoken)]
        if not consistent:
            logits[parakeet.END_TOKEN] = 0.0
            return logits
        total = np.logaddexp.reduce([score for _, score in consistent])
        follow = {}
        for said, score in consistent:
            rest = said[len(spoken):]
            follow.setdefault(rest[:2] if rest.startswith(S) else rest[:1], []).append(score)
        for key, values in follow.items():
            value = np.logaddexp.reduce(values) - total
            if key == "":
                logits[parakeet.END_TOKEN] = value
                continue
            logits[self.ids[key]] = value
            capital = key[:-1] + key[-1].upper()
            if capital != key:
                logits[self.ids[capital]] = value - 2.0
        return logits


def take_features():
    """Features of a little sound, as a stretch of speech has."""
    samples = np.sin(np.arange(8000) * 0.3).astype(np.float32) * 0.3
    return mx.array(np.asarray(parakeet.get_logmel(samples, parakeet.PreprocessArgs()))[None])


def written(model):
    """The text `model` writes for a stretch of sound."""
    return parakeet._written([token.text.replace(" ", S) for token in
                              model.decode(take_features())[0].sentences[0].tokens])


class MatcherTest(unittest.TestCase):
    def matcher(self, words, boost=9.0):
        return SCRIPT["_QVTextBias"](TOY, len(TOY), words, boost)

    def test_a_phrase_is_spelled_across_its_space_by_any_pieces(self):
        matcher = self.matcher(["  new york "])
        self.assertEqual(matcher.targets, [S + "new" + S + "york"])
        self.assertEqual(sorted(TOY[t] for t in matcher.openings), sorted([S + "new", S + "ne", S + "n", S]))
        self.assertEqual(sorted(TOY[t] for t, _ in matcher.edges[(0, 3)]), ["w"])
        self.assertEqual(sorted(TOY[t] for t, _ in matcher.edges[(0, 4)]), sorted([S + "york", S + "yo", S]))

    def test_special_and_empty_pieces_are_never_edges(self):
        matcher = self.matcher(["<unk>"])
        self.assertNotIn(TOY.index("<unk>"), {t for edges in matcher.edges.values() for t, _ in edges})
        self.assertNotIn(TOY.index(""), {t for edges in matcher.edges.values() for t, _ in edges})


class WholeWordTest(unittest.TestCase):
    """The Linux recogniser decoding scripted alternatives: its pieces are
    single characters, so a word is many steps long."""

    def tearDown(self):
        send([])

    def text(self, scored):
        return written(ScriptedRecogniser(scored))

    def test_words_that_only_begin_like_a_boosted_word_keep_their_letters_and_case(self):
        heard = [(S + "she" + S + "said" + S + "so" + S + "and", -0.2), (S + "she" + S + "said" + S + "sam" + S + "and", -3.0)]
        plain = self.text(heard)
        self.assertEqual(plain, "she said so and")
        send(["Sarah", "Smith"])
        self.assertEqual(self.text(heard), plain)

    def test_a_boosted_word_the_sound_carries_on_from_is_not_cut_out_of_a_longer_word(self):
        heard = [(S + "sample", -0.1), (S + "sam" + S + "pull", -2.0)]
        send(["Sam"])
        self.assertEqual(self.text(heard), "sample")

    def test_a_boosted_word_is_taken_whole_when_the_sound_nearly_favours_it(self):
        for gap, expected in ((0.1, "ask Nakamura"), (2.0, "ask not compared")):
            heard = [(S + "ask" + S + "not" + S + "compared", -0.3), (S + "ask" + S + "nakamura", -0.3 - gap)]
            send(["Nakamura"])
            self.assertEqual(self.text(heard), expected, gap)
            send(["nakamura"], 12.0)
            self.assertEqual(self.text(heard), "ask nakamura", gap)


class WordListTest(unittest.TestCase):
    def tearDown(self):
        send([])

    def test_words_are_trimmed_and_empty_or_long_ones_dropped(self):
        self.assertEqual(send([" Nakamura ", "", "   ", "x" * 65, "y" * 64, 42]), {"words": 3, "boost": 9.0})
        self.assertEqual(SCRIPT["_QV_BIAS"]["words"], ["Nakamura", "y" * 64, "42"])

    def test_the_first_200_words_are_kept_and_the_boost_is_clamped(self):
        self.assertEqual(send(["w%d" % i for i in range(250)], 20.0), {"words": 200, "boost": 12.0})
        self.assertEqual(SCRIPT["_QV_BIAS"]["words"][-1], "w199")
        self.assertEqual(send(["a"], -1.0)["boost"], 0.0)
        self.assertEqual(send(["a"], float("nan"))["boost"], 0.0)

    def test_every_update_raises_the_revision(self):
        before = SCRIPT["_QV_BIAS"]["rev"]
        send(["a"])
        send(["a"])
        self.assertEqual(SCRIPT["_QV_BIAS"]["rev"], before + 2)


class ReplacedDecodeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.heard = [(S + "ask" + S + "not" + S + "compared", -0.3), (S + "ask" + S + "nakamura", -0.4),
                     (S + "cask" + S + "nakamura", -3.0)]

    def tearDown(self):
        send([])

    def text(self, model):
        return written(model)

    def test_a_boosted_name_comes_out_as_spelled_and_an_empty_list_restores_the_step(self):
        model = ScriptedRecogniser(self.heard)
        package_step = model.step
        self.assertEqual(self.text(model), "ask not compared")
        send(["Nakamura"])
        self.assertEqual(self.text(model), "ask Nakamura")
        self.assertEqual(self.text(model), "ask Nakamura")
        send(["nakamura"])
        self.assertEqual(self.text(model), "ask nakamura")
        send([])
        self.assertEqual(self.text(model), "ask not compared")
        self.assertEqual(model.step, package_step)

    def test_the_matcher_is_rebuilt_only_when_the_list_changes(self):
        model = ScriptedRecogniser(self.heard)
        send(["Nakamura"])
        self.text(model)
        first = model._qv_matcher
        self.text(model)
        self.assertIs(model._qv_matcher, first)
        send(["Nakamura"])
        self.text(model)
        self.assertIsNot(model._qv_matcher, first)

    def test_a_broken_word_list_still_transcribes(self):
        model = ScriptedRecogniser(self.heard)
        SCRIPT["_QV_BIAS"].update(words=[None], rev=SCRIPT["_QV_BIAS"]["rev"] + 1)
        self.assertEqual(self.text(model), "ask not compared")


class LongListCostTest(unittest.TestCase):
    """Every look-ahead step is a run of the real decoder, each as dear as a
    piece written."""

    def test_two_hundred_words_cost_hardly_a_decoder_step_on_sentences_without_them(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        self.addCleanup(send, [])
        model = parakeet.ParakeetTDT(with_model(folder))
        with open(os.path.join(HERE, "boost-words.txt"), encoding="utf-8") as lines:
            many = [line.strip() for line in lines if line.strip()]
        sentences = ["we need to call the office now", "please send the report to the team today",
                     "the weather was cold and windy all week"]
        runtime = parakeet.RUNTIME
        step = runtime.step
        steps = [0]

        def counted(*args):
            steps[0] += 1
            return step(*args)

        runtime.step = counted
        self.addCleanup(setattr, runtime, "step", step)
        for index, sentence in enumerate(sentences):
            take = os.path.join(folder, "take%d.wav" % index)
            with open(take, "wb") as out:
                out.write(flite_take(sentence, 0.0, folder))
            heard = {}
            for words in ([], many):
                send(words)
                parakeet._STRETCHES = Stretches()
                steps[0] = 0
                heard[len(words)] = (model.generate(take).text, steps[0])
            (plain, plain_steps), (boosted, boosted_steps) = heard[0], heard[200]
            self.assertEqual(boosted, plain)
            # A piece of a boosted word that the sound nearly carries may be
            # looked at once.
            self.assertLessEqual(boosted_steps, plain_steps + 1, sentence)


if __name__ == "__main__":
    unittest.main()
