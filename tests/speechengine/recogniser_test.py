"""The engine's recogniser in process: where takes are cut and what the model
hears of them, what is decoded once, digits said back as words, the sound the
adapter shapes, a decoder that repeats itself, and the model itself on
recorded speech (pocketsphinx-testdata, the asterisk prompts) in a room's
noise and with pauses, with its runtime dying and its files damaged."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import tracemalloc
import unittest
import wave

import numpy as np

from speech_server_test import RECORDINGS, RECOGNISER, SOURCE, with_model  # noqa: F401  (sets the paths)

import mlx.core as mx
from mlx_audio.audio_io import read_wav, resample
from mlx_audio.stt.models.parakeet import loading, loops, parakeet, runtime, stretches, take_end
from mlx_audio.stt.models.parakeet.audio import PreprocessArgs, get_logmel, sound_of
from mlx_audio.stt.models.parakeet.heard import Heard
from mlx_audio.stt.models.parakeet.joins import joined
from mlx_audio.stt.models.parakeet.spoken import spoken
from mlx_audio.stt.models.parakeet.takes import Requests, Stretches, digest
from mlx_audio.stt.utils import load_audio

RATE = 16000
LIBRIVOX = ["librivox/sense_and_sensibility_01_austen_64kb-%s.wav" % n for n in ("0870", "0880", "0890", "0930")]
PROMPTS = "/usr/share/asterisk/sounds/en_US_f_Allison"
HAS_MODEL = os.path.isdir(os.path.join(RECOGNISER, "model"))


def samples_of(name, folder=RECORDINGS):
    """A recording as 16 kHz samples."""
    samples, rate = read_wav(os.path.join(folder, name))
    return resample(samples, rate, RATE)


def room(kind, seconds, level_dbfs, seed=3):
    """`seconds` of a room's noise at `level_dbfs` (RMS): white, pink (falling
    3 dB an octave, as most rooms) or a mains hum at 50 Hz and its overtones."""
    count = int(seconds * RATE)
    rng = np.random.default_rng(seed)
    if kind == "white":
        noise = rng.standard_normal(count)
    elif kind == "pink":
        spectrum = np.fft.rfft(rng.standard_normal(count))
        hz = np.fft.rfftfreq(count, 1.0 / RATE)
        hz[0] = hz[1]
        noise = np.fft.irfft(spectrum / np.sqrt(hz), count)
    else:
        times = np.arange(count) / RATE
        noise = sum(np.sin(2 * np.pi * 50 * n * times + n) / n for n in (1, 2, 3, 5)) + 0.05 * rng.standard_normal(count)
    return (noise / np.sqrt(np.mean(noise * noise)) * 10 ** (level_dbfs / 20.0)).astype(np.float32)


ROOMS = [(kind, level) for kind in ("white", "pink", "hum") for level in (-65, -55, -45)]


def measured(samples, heard=None):
    """The take's measure as the recogniser makes it (voice activity detector
    and cuts)."""
    return (heard or Heard()).take(samples, RATE, loading.RUNTIME.voice)


def spoken_take(names, pause=0.6):
    """Recordings one after another with a speaker's pause between them."""
    pieces = []
    for name in names:
        pieces += [samples_of(name), np.zeros(int(pause * RATE), np.float32)]
    return np.concatenate(pieces)


# A take whose previews, cut inside its words, once made the decoder repeat
# itself ("7.7777..." to the end of the stretch).
LOOPING = ("Stevan sent the signed contract on the second of June. "
           "The new office has thirty two desks and four meeting rooms.")


def flite_samples(text, folder):
    """`text` spoken by flite's slt voice, at 16 kHz."""
    path = os.path.join(folder, "flite.wav")
    subprocess.run(["flite", "-voice", "slt", "-t", text, "-o", path], check=True)
    with wave.open(path, "rb") as source:
        assert source.getframerate() == RATE
        return np.frombuffer(source.readframes(source.getnframes()), dtype="<i2").astype(np.float32) / 32768.0


def loop_in(text, seconds):
    """Why `text`, written for `seconds` of sound, cannot be what was said, or
    None: more words than a speaker says in the time, a word four times in a
    row, or a phrase of three words or more twice in a row."""
    words = text.split()
    if len(words) > 5 * seconds + 2:
        return "%d words in %.2f s" % (len(words), seconds)
    for size in range(1, len(words) // 2 + 1):
        for start in range(len(words) - 2 * size + 1):
            copy = words[start: start + size]
            if size >= 3 and words[start + size: start + 2 * size] == copy:
                return "%r twice" % " ".join(copy)
            if size == 1 and words[start: start + 4] == copy * 4:
                return "%r four times" % copy[0]
    return None


def write_wav(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes((np.clip(samples, -1, 1) * 32767).astype("<i2").tobytes())


class ModelTest(unittest.TestCase):
    """Tests of the dictation model loaded in process (`model`), in an engine
    folder of their own (`folder`)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        cls.model = parakeet.ParakeetTDT(with_model(cls.folder))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class SpeechWindowsTest(unittest.TestCase):
    """Where takes are cut and what the model hears of them: the voice
    activity detector's speech with a short margin, never the room around it
    nor a long pause inside it."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        loading.load_recogniser(with_model(cls.folder))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def assert_cuts_between_words(self, take, cuts):
        """No word is cut: the frames on either side of every cut are quiet."""
        frame = int(stretches.FRAME_SECONDS * RATE)
        for cut in cuts:
            self.assertFalse(take.sounding[cut // frame - 1: cut // frame + 1].any(), cut)

    def test_a_take_sent_again_longer_is_measured_from_where_the_last_one_stopped_and_its_cuts_stay(self):
        take = np.concatenate([room("pink", 1.0, -55), spoken_take(LIBRIVOX), room("pink", 1.0, -55, seed=4)])
        whole = measured(take)
        self.assertGreaterEqual(len(whole.cuts()), 3, whole.cuts())
        self.assert_cuts_between_words(whole, whole.cuts())
        heard, detected = Heard(), []

        def detect(state, context, samples):
            detected.append(samples.size)
            return loading.RUNTIME.voice(state, context, samples)

        for end in range(RATE, take.size, RATE // 3):
            grown = heard.take(take[:end], RATE, detect)
            self.assertEqual(grown.cuts(), whole.cuts()[: len(grown.cuts())], end)
            np.testing.assert_array_equal(grown.sounding, whole.sounding[: grown.sounding.size])
        # Each sample went through the detector once, however often the take
        # was sent.
        self.assertLessEqual(sum(detected), take.size)
        self.assertGreater(sum(detected), take.size - RATE)
        # Another take, or the same one with other sound at its start, is
        # measured anew.
        other = take.copy()
        other[:100] += 0.01
        again = heard.take(other, RATE, detect)
        self.assertEqual(detected[-1], other.size // 512 * 512)
        self.assertEqual(again.measured, other.size // 512 * 512)

    def test_the_open_end_of_speech_without_a_pause_stays_short_and_its_cuts_fall_between_words(self):
        # A reader who never stops for breath: the stop decodes the open end
        # after the last cut, so however the take grows, that end stays within
        # a few seconds, its cuts stay put and fall where the reader paused.
        reader = np.concatenate([samples_of(name)[2000:-2000] for name in LIBRIVOX] * 2)
        whole = measured(reader)
        self.assertGreaterEqual(len(whole.cuts()), 4, whole.cuts())
        self.assert_cuts_between_words(whole, whole.cuts())
        for end in range(RATE, reader.size, RATE // 4):
            found = measured(reader[:end]).cuts()
            self.assertEqual(found, whole.cuts()[: len(found)], end)
            self.assertLessEqual(end - (found or [0])[-1], (stretches.MAX_STRETCH_SECONDS + 0.5) * RATE, end)

    def test_the_model_hears_speech_with_a_short_margin_never_the_room_around_it_or_a_long_pause(self):
        first, second = samples_of(LIBRIVOX[1]), samples_of("cards/002.wav")

        def speech_of(samples, at):
            """Where `samples` put at `at` in a take speak: their frames within
            30 dB of their loudest."""
            levels = stretches.frame_levels(samples, RATE)
            loud = np.flatnonzero(levels > levels.max() / 31.6)
            frame = int(stretches.FRAME_SECONDS * RATE)
            return at + loud[0] * frame, at + (loud[-1] + 1) * frame

        # A word's soft end or start, quieter than this measure of speech, may
        # widen a window a little.
        margin = int((stretches.LEAD_SECONDS + 0.3) * RATE)
        for (kind, level), pause in zip(ROOMS, (1, 3, 6, 10, 1, 3, 6, 10, 2)):
            with self.subTest(room=kind, level=level, pause=pause):
                lead = room(kind, 1.5, level)
                gap = room(kind, pause, level, seed=5)
                take = np.concatenate([lead, first, gap, second, room(kind, 1.5, level, seed=6)])
                spoken = [speech_of(first, lead.size), speech_of(second, lead.size + first.size + gap.size)]
                found = measured(take)
                windows = [window for window in (found.window(*bounds) for bounds in found.stretches()) if window]
                for start, end in windows:
                    # Every window is speech and its margin: it holds none of
                    # the room before the speech, after it, or in the pause.
                    self.assertTrue(any(start >= speech[0] - margin and end <= speech[1] + margin
                                        for speech in spoken), ((start, end), spoken))
                for speech in spoken:
                    # All of the speech is heard.
                    self.assertTrue(any(start <= speech[0] and end >= speech[1] - 0.1 * RATE
                                        for start, end in windows), (speech, windows))
                # Room noise alone holds no speech.
                alone = measured(room(kind, 4.0, level, seed=8))
                self.assertEqual([alone.window(*bounds) for bounds in alone.stretches()], [None])


class JoinsTest(unittest.TestCase):
    def test_a_sentence_ended_between_two_stretches_keeps_its_mark(self):
        cases = [
            # The speaker paused for the sentence's end: a comma or no mark
            # where the window ended becomes a full stop.
            ([("is to be ill-disposed,", (0.0, 4.0)), ("Had he married.", (4.8, 6.0))],
             ["is to be ill-disposed.", "Had he married."]),
            ([("is to be ill-disposed", (0.0, 4.0)), ("Had he married.", (4.8, 6.0))],
             ["is to be ill-disposed.", "Had he married."]),
            # A mark the model wrote stays.
            ([("Are you there?", (0.0, 2.0)), ("Yes.", (3.0, 3.5))], ["Are you there?", "Yes."]),
            ([("He said \"go.\"", (0.0, 2.0)), ("Then", (3.0, 3.5))], ["He said \"go.\"", "Then"]),
            # A cut inside a sentence, where the reader hardly paused, or
            # before words that do not begin one, adds nothing.
            ([("to consider how much,", (0.0, 4.0)), ("There might be.", (4.2, 6.0))],
             ["to consider how much,", "There might be."]),
            ([("to consider,", (0.0, 4.0)), ("how much.", (5.0, 6.0))], ["to consider,", "how much."]),
            # Stretches without text are left out, and the last one is kept as written.
            ([("", (0.0, 1.0)), ("  Call waiting", (2.0, 3.0)), (" ", (4.0, 5.0))], ["Call waiting"]),
        ]
        for texts, expected in cases:
            with self.subTest(texts=texts):
                self.assertEqual([text for text, _ in joined(texts)], expected)


class SpokenNumbersTest(unittest.TestCase):
    def test_numbers_written_in_digits_come_back_as_said(self):
        cases = [
            ("It costs $80.", "It costs eighty dollars."),
            ("Pay $3.50 or $1.", "Pay three dollars and fifty cents or one dollar."),
            ("$3 million", "three million dollars"),
            ("We grew 25% to 10,000 units.", "We grew twenty five percent to ten thousand units."),
            ("twenty five per cent", "twenty five percent"),
            ("It is 3.14 wide", "It is three point one four wide"),
            ("In 1984 and 2005 and 2024", "In nineteen eighty four and two thousand five and twenty twenty four"),
            ("the 1990s", "the nineteen nineties"),
            ("the 1st, 2nd, 3rd and 21st", "the first, second, third and twenty first"),
            ("at 7:30 or 10:00", "at seven thirty or ten o'clock"),
            ("Call 4155551212 or 415-555-1212.", "Call four one five five five five one two one two or "
                                                 "four one five five five five one two one two"),
            ("Room 007", "Room zero zero seven"),
            ("It is four, one, five, five.", "It is four one five five"),
            ("Dial nine one one, now.", "Dial nine one one now."),
            ("One, two, or three", "One, two, or three"),
            ("No numbers here.", "No numbers here."),
        ]
        for written, said in cases:
            with self.subTest(written=written):
                self.assertEqual(spoken(written), said)

    def test_digits_listed_with_commas_come_back_as_the_one_run_said(self):
        cases = [
            # The model's text of "my phone number is two zero two five five
            # five zero one nine eight" (flite's rms voice).
            ("My phone number is two zero, two five five five zero, one nine eight.",
             "My phone number is two zero two five five five zero one nine eight"),
            ("Code one two, three four, please.", "Code one two three four please."),
            ("It is four, one, five, five.", "It is four one five five"),
            ("I have two, three kids.", "I have two, three kids."),
            ("Oh, two three four", "Oh, two three four"),
            ("We counted two, oh, five.", "We counted two oh five"),
        ]
        for written, said in cases:
            with self.subTest(written=written):
                self.assertEqual(spoken(written), said)


def sentences_of(stretch_texts):
    """Timed sentences of word tokens, a stretch a second, as a take's are."""
    sentences = []
    for second, text in enumerate(stretch_texts):
        words = text.split()
        sentences.append(parakeet.AlignedSentence([parakeet.AlignedToken(" " + word, second + i / len(words),
                                                                          second + (i + 1) / len(words))
                                                   for i, word in enumerate(words)]))
    return sentences


class TakeEndTest(unittest.TestCase):
    def test_a_take_never_ends_in_the_models_comma_and_keeps_the_commas_inside_it(self):
        cases = [
            (["We drove sixty miles to the lake,"], "We drove sixty miles to the lake"),
            (["Badger,"], "Badger"),
            (["Dear Anna,,"], "Dear Anna"),
            (["Dear Anna,", "I hope you are well."], "Dear Anna, I hope you are well."),
            (["Thanks, Anna,", ","], "Thanks, Anna"),
            ([","], ""),
            (["Wait, what?"], "Wait, what?"),
        ]
        for stretches_written, final in cases:
            with self.subTest(stretches=stretches_written):
                sentences = sentences_of(stretches_written)
                result = parakeet.AlignedResult(take_end.closed(sentences))
                self.assertEqual(result.text, final)
                self.assertEqual(" ".join(token.text.strip() for sentence in result.sentences
                                          for token in sentence.tokens), final)
                if final:
                    # The last word said keeps its time.
                    last = next(token for sentence in reversed(sentences) for token in reversed(sentence.tokens)
                                if token.text.strip(" ,"))
                    self.assertEqual(result.sentences[-1].tokens[-1].end, last.end)


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class SpokenTakeSeamsTest(ModelTest):
    """Takes said by flite's rms voice, transcribed as the server does."""

    def transcribe(self, said):
        path = os.path.join(self.folder, "take.wav")
        subprocess.run(["flite", "-voice", "rms", "-t", said, "-o", path], check=True)
        return self.model.generate(path).text

    def test_a_take_cut_off_by_its_end_ends_as_a_text_said_without_a_mark(self):
        # The model writes each of them with a comma after the last word.
        self.assertEqual(self.transcribe("We drove sixty miles to the lake"), "We drove sixty miles to the lake")
        self.assertRegex(self.transcribe("Badger"), r"^[A-Z][a-z]+$")

    def test_digits_said_one_by_one_come_back_as_one_run(self):
        # The model writes the digits in comma groups ("two zero, two five
        # five five zero, ..."); of "my phone number ..." in this voice it
        # writes "to" for "two" as often as not.
        self.assertRegex(self.transcribe("the phone number is two zero two five five five zero one nine eight"),
                         r" is two zero two five five five zero one nine eight$")


class SoundOfFeaturesTest(unittest.TestCase):
    def test_features_give_the_sound_back_and_a_band_scaled_scales_that_band_alone(self):
        take = samples_of(LIBRIVOX[1])
        args = PreprocessArgs()
        features = np.asarray(get_logmel(take, args))
        self.assertEqual(features.shape[1], args.features)
        self.assertLess(np.abs(sound_of(features, take.size) - take).max(), 1e-5)
        # Halving the bands from 2 to 3 kHz halves that band of the sound and
        # leaves the others.
        scale = np.ones(args.features, np.float32)
        band = slice(8, 12)
        scale[band] = 0.5
        shaped = sound_of(features * scale, take.size)

        def spectrum(samples):
            return np.abs(np.fft.rfft(samples[: 8 * RATE // 2 * 2]))

        ratio = spectrum(shaped) / np.maximum(spectrum(take), 1e-9)
        hz = np.fft.rfftfreq(take.size // 2 * 2, 1.0 / RATE)
        self.assertAlmostEqual(float(np.median(ratio[(hz > 2100) & (hz < 2900)])), 0.5, delta=0.05)
        self.assertAlmostEqual(float(np.median(ratio[(hz > 500) & (hz < 1500)])), 1.0, delta=0.05)


def guarded(pieces, limit=1000, copies=loops.CUT_IN_SOUND, fewest=0):
    """The Loop the guard finds as `pieces` (texts, each its own piece id by
    its text) are written one by one, and how many were written by then."""
    guard, ids = loops.LoopGuard(limit, copies, fewest), {}
    for count, piece in enumerate(pieces, 1):
        found = guard.add(ids.setdefault(piece, len(ids)), piece)
        if found:
            return found, count
    return guard.ended(), len(pieces)


def kept_text(pieces, loop):
    return "".join(pieces[: loop.kept]).replace(loops.WORD_START, " ").strip()


def pieces_of(text):
    """`text` as the recogniser writes it: a piece per word (opening with the
    word start) and per mark after it."""
    pieces = []
    for word in text.split():
        stripped = word.rstrip(".,?!")
        pieces += [loops.WORD_START + stripped] + list(word[len(stripped):])
    return pieces


class LoopGuardTest(unittest.TestCase):
    def test_a_run_written_again_is_a_loop_and_only_its_first_copy_is_kept(self):
        sevens = [loops.WORD_START, "7", "."] + ["7"] * 40
        loop, written = guarded(sevens)
        self.assertEqual((kept_text(sevens, loop), written), ("7.7", 14))
        groups = pieces_of("the new office has") + [loops.WORD_START, "3", "2"] + [",", "0", "0", "0"] * 20
        loop, written = guarded(groups)
        self.assertEqual((kept_text(groups, loop), written), ("the new office has 32,000", 21))
        heard = pieces_of("Stephenson the sign contract on the second of June,")
        phrase = pieces_of("and fifteen point seven percent the new office has thirty two desks")
        twice = heard + phrase * 3
        loop, written = guarded(twice)
        self.assertEqual(kept_text(twice, loop), "Stephenson the sign contract on the second of June, " +
                         "and fifteen point seven percent the new office has thirty two desks")
        self.assertEqual(written, len(heard) + len(phrase) + loops.REPEATED_PIECES)
        # The decoder's look-ahead stops where the decode does.
        self.assertTrue(loops.repeats_itself(tuple(twice[:written])))
        self.assertFalse(loops.repeats_itself(tuple(twice[:written - 1])))

    def test_what_speech_repeats_is_not_a_loop(self):
        for text in ("No, no, no, no, I said no.", "very very very good",
                     "we need to, we need to order more paper for the office printer",
                     "It is 1,000,000 dollars, not 2,000,000.",
                     "call four one five five five five one two one two now",
                     "And Mr. John Dashwood had then leisure to consider how much there might be prudently "
                     "in his power to do for them."):
            with self.subTest(text=text):
                self.assertIsNone(guarded(pieces_of(text))[0])

    def test_a_loop_that_changes_at_each_turn_compresses_like_no_speech(self):
        turns = []
        for turn in range(1, 12):
            turns += [loops.WORD_START + str(turn), "."] + pieces_of("The new office has 32 desks")
        loop, written = guarded(turns)
        self.assertIn("compresses", loop.reason)
        self.assertEqual(kept_text(turns, loop), "1. The new office has 32 desks 2")
        self.assertLess(written, len(turns))

    def test_more_pieces_than_the_sound_holds_is_a_loop(self):
        self.assertEqual(loops.piece_limit(0.5), loops.PIECES_AT_LEAST)
        self.assertEqual(loops.piece_limit(4.0), 60)
        counted = [loops.WORD_START + str(number) for number in range(100)]
        loop, written = guarded(counted, limit=60)
        self.assertEqual((loop.kept, written), (60, 60))

    def test_a_text_that_ends_in_a_phrase_written_twice_is_a_loop_once_it_ends(self):
        cases = [
            ("Thank you for your help with the project last, with the project last,",
             "Thank you for your help with the project last,"),
            ("the new office has thirty two-day returns, and the new office has thirty two-day returns.",
             "the new office has thirty two-day returns,"),
            ("Let me know if you have any questions of evidence of any questions of evidence of any.",
             "Let me know if you have any questions of evidence of"),
            ("we need to, we need to order more paper.", None),
            ("Thank you, thank you.", None),
            ("She sells sea shells by the sea shore.", None),
        ]
        for text, before in cases:
            with self.subTest(text=text):
                pieces = pieces_of(text)
                loop, written = guarded(pieces)
                self.assertEqual(written, len(pieces))
                self.assertEqual(kept_text(pieces, loop) if loop else None, before)


    def test_a_window_that_ends_in_a_pause_may_hold_a_sentence_said_twice_but_not_three_times(self):
        said = pieces_of("Please schedule a meeting with the marketing team for next Tuesday afternoon.")
        self.assertIsNotNone(guarded(said * 2)[0])
        self.assertIsNone(guarded(said * 2, copies=loops.SAID_TWICE)[0])
        loop, written = guarded(said * 3, copies=loops.SAID_TWICE)
        self.assertGreaterEqual(loop.kept, len(said))
        self.assertLess(written, 3 * len(said))
        ended = pieces_of("Thank you for your help, thank you for your help, thank you for your help.")
        loop, _ = guarded(ended, copies=loops.SAID_TWICE)
        self.assertEqual(kept_text(ended, loop), "Thank you for your help, thank you for your help,")
        self.assertIsNone(guarded(ended[: 2 * len(ended) // 3], copies=loops.SAID_TWICE)[0])

    def test_a_decode_that_ends_with_far_fewer_pieces_than_its_sound_holds_went_astray(self):
        self.assertEqual(loops.fewest_pieces(2.5), 0)
        self.assertEqual(loops.fewest_pieces(5.8), 5)
        gave_up = [loops.WORD_START, "2", "."]
        loop, written = guarded(gave_up, fewest=5)
        self.assertEqual((loop.kept, written), (3, 3))
        self.assertIsNone(guarded(pieces_of("Yes, I think so."), fewest=5)[0])


class DecodedOnceTest(unittest.TestCase):
    def test_a_stretch_is_decoded_once_per_decision_and_a_second_request_waits_for_the_first(self):
        memory = Stretches()
        features = np.arange(12, dtype=np.float32).reshape(3, 4)
        decoded, waits, started, release = [], [], threading.Event(), threading.Event()

        def decode(waited):
            decoded.append(1)
            started.set()
            release.wait(10)
            waits.append(waited())
            return "text"

        decision = (object(), None)
        first = threading.Thread(target=lambda: memory.decoded(digest(features), decision, decode))
        first.start()
        started.wait(10)
        answers = []
        second = threading.Thread(target=lambda: answers.append(memory.decoded(digest(features.copy()), decision, decode)))
        second.start()
        time.sleep(0.1)
        release.set()
        first.join(10)
        second.join(10)
        self.assertEqual((answers, len(decoded)), (["text"], 1))
        # The decode knew it was waited for (a superseded preview goes on with it).
        self.assertEqual(waits, [True])
        self.assertEqual(memory.decoded(digest(features), decision, decode), "text")
        self.assertEqual(len(decoded), 1)
        # Another decision (a new word list) or other features decode anew.
        memory.decoded(digest(features), (decision[0], object()), decode)
        memory.decoded(digest(features + 1), decision, decode)
        self.assertEqual(len(decoded), 3)

    def test_a_text_not_to_keep_reaches_the_request_waiting_for_it_and_is_decoded_again_later(self):
        memory = Stretches()
        features = np.arange(12, dtype=np.float32).reshape(3, 4)
        decision = (object(), None)
        decoded, started, release = [], threading.Event(), threading.Event()

        def looping(waited):
            decoded.append(1)
            started.set()
            release.wait(10)
            return "looped %d" % len(decoded)

        first = threading.Thread(target=memory.decoded, args=(digest(features), decision, looping, lambda text: False))
        first.start()
        started.wait(10)
        answers = []
        second = threading.Thread(target=lambda: answers.append(memory.decoded(digest(features), decision, looping)))
        second.start()
        time.sleep(0.1)
        release.set()
        first.join(10)
        second.join(10)
        self.assertEqual((answers, len(decoded)), (["looped 1"], 1))
        self.assertEqual(memory.decoded(digest(features), decision, looping, lambda text: False), "looped 2")
        # Kept once a decode gives a text to keep.
        self.assertEqual(memory.decoded(digest(features), decision, looping), "looped 3")
        self.assertEqual(memory.decoded(digest(features), decision, looping), "looped 3")

    def test_a_request_is_superseded_only_by_a_longer_take_of_the_same_sound(self):
        requests = Requests()
        take = np.random.default_rng(1).standard_normal(RATE).astype(np.float32)
        preview = requests.begin(take[: RATE // 2])
        other = requests.begin(-take[: RATE // 4])
        final = requests.begin(take)
        self.assertTrue(preview.superseded.is_set())
        self.assertFalse(other.superseded.is_set())
        self.assertFalse(final.superseded.is_set())
        for request in (preview, other, final):
            requests.end(request)

    def test_another_dictation_lets_go_of_what_is_remembered_and_an_idle_engine_gives_memory_back(self):
        class Memory:
            forgotten = 0

            def forget(self):
                self.forgotten += 1

        class Timer:
            """Started when the last request under way ends; fired by hand."""
            made = []

            def __init__(self, seconds, action):
                self.seconds, self.action, self.cancelled, self.daemon = seconds, action, False, False
                Timer.made.append(self)

            def start(self):
                pass

            def cancel(self):
                self.cancelled = True

        memory, idle = Memory(), []
        requests = Requests(remembered=(memory,), idle=lambda: idle.append(1), idle_after=1.5, timer=Timer)
        rng = np.random.default_rng(2)
        dictation, other = (rng.standard_normal(2 * RATE).astype(np.float32) for _ in range(2))
        # Its previews, a late preview and its final take, sent again.
        for end in (RATE // 2, RATE, RATE // 4, 2 * RATE, 2 * RATE):
            requests.end(requests.begin(dictation[:end]))
        self.assertEqual(memory.forgotten, 0)
        # Each request cancelled the wait the one before it began.
        self.assertEqual([timer.cancelled for timer in Timer.made], [True] * 4 + [False])
        self.assertEqual((Timer.made[-1].seconds, Timer.made[-1].daemon), (1.5, True))
        Timer.made[-1].action()
        self.assertEqual(idle, [1])
        requests.end(requests.begin(other[: RATE // 2]))
        self.assertEqual(memory.forgotten, 1)
        # The wait begins only once the last request under way ends.
        preview = requests.begin(other[:RATE])
        requests.end(requests.begin(other))
        self.assertEqual(len(Timer.made), 6)
        requests.end(preview)
        self.assertEqual(len(Timer.made), 7)
        requests.end(requests.begin(dictation))
        self.assertEqual(memory.forgotten, 2)


@unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
class RecogniserTest(ModelTest):
    def transcribe(self, samples):
        path = os.path.join(self.folder, "take.wav")
        write_wav(path, samples)
        return self.model.generate(path)

    def counting_encodes(self):
        """A list that grows by one for every stretch the model encodes."""
        counted = []
        encode = loading.RUNTIME.encode

        def counting(samples):
            counted.append(samples.size)
            return encode(samples)

        loading.RUNTIME.encode = counting
        self.addCleanup(setattr, loading.RUNTIME, "encode", encode)
        return counted

    def test_a_growing_take_decodes_only_its_new_stretches_keeps_none_of_its_sound_and_times_its_words_in_order(self):
        take = spoken_take(LIBRIVOX)
        cuts = measured(take).cuts()
        counted = self.counting_encodes()
        tracemalloc.start()
        try:
            early = self.transcribe(take[: cuts[1] + RATE])
            self.assertEqual(len(counted), 3)
            result = self.transcribe(take)
            # What the engine keeps of a take to go on from it is a few
            # measures of its frames, never its samples or features.
            held = tracemalloc.get_traced_memory()[0]
        finally:
            tracemalloc.stop()
        self.assertLess(held, take.nbytes // 8)
        # The two stretches finished before are not decoded again; the
        # speaker's pause at the end is not decoded at all.
        whole = measured(take)
        spoken = sum(whole.window(start, end) is not None for start, end in whole.stretches())
        self.assertEqual(len(counted), 3 + spoken - 2)
        finished = " ".join(sentence.text for sentence in early.sentences[:-1])
        self.assertTrue(result.text.startswith(finished), (early.text, result.text))
        self.assertTrue(result.text.startswith("And Mr. John Dashwood had then leisure to consider"), result.text)
        self.assertIn("He was not an ill", result.text)
        tokens = [token for sentence in result.sentences for token in sentence.tokens]
        self.assertEqual(" ".join(token.text.strip() for token in tokens), result.text)
        for earlier, later in zip(tokens, tokens[1:]):
            self.assertLessEqual(earlier.end, later.start + 1e-9)
        self.assertLessEqual(tokens[-1].end, take.size / RATE)
        self.assertGreater(len(result.sentences), 2)

    def test_a_take_that_ends_in_a_pause_leaves_the_final_take_nothing_to_decode(self):
        # The speaker stops and pauses (a room's faint noise, not digital
        # silence); a preview 0.4 s into the pause decodes the stretch before
        # it, and the final take, its pause confirmed, finds it decoded.
        final = np.concatenate([samples_of(LIBRIVOX[2]), room("pink", 1.2, -60)])
        ends = measured(final).stretches()
        self.assertIsNone(measured(final).window(*ends[-1]))
        pause = measured(final).sounding_span(0, ends[-1][0])[1]
        preview = final[: int((pause + 0.4) * RATE)]
        counted = self.counting_encodes()
        early = self.transcribe(preview)
        self.assertEqual(len(counted), 1)
        late = self.transcribe(final)
        self.assertEqual(len(counted), 1)
        self.assertEqual(late.text, early.text)
        self.assertTrue(late.text.startswith("Unless to be rather cold"), late.text)

    def test_speech_in_a_rooms_noise_is_heard_whole_and_the_noise_alone_is_not(self):
        clip = samples_of("cards/003.wav")
        for kind, level in ROOMS:
            with self.subTest(room=kind, level=level):
                take = np.concatenate([room(kind, 1.0, level), clip, room(kind, 1.0, level, seed=4)])
                # Every word, in its case; whether the model ends the take with
                # a mark varies with the noise (the clean-up ends it anyway).
                self.assertRegex(self.transcribe(take).text, r"^Seven of clubs\.?$")
                self.assertEqual(self.transcribe(room(kind, 3.0, level, seed=5)).text, "")

    @unittest.skipUnless(os.path.isdir(PROMPTS), "the asterisk prompts are not installed")
    def test_a_short_word_in_a_rooms_noise_is_never_answered_with_nothing(self):
        for name, word in (("digits/4.wav", "four"), ("digits/9.wav", "nine"), ("digits/18.wav", "eighteen"),
                           ("digits/60.wav", "sixty"), ("digits/12.wav", "twelve")):
            word_sound = samples_of(name, PROMPTS)
            for kind, level in (("white", -55), ("pink", -45), ("hum", -45)):
                with self.subTest(word=word, room=kind, level=level):
                    take = np.concatenate([room(kind, 1.0, level), word_sound, room(kind, 1.0, level, seed=4)])
                    heard = self.transcribe(take).text
                    self.assertIn(word, heard.lower(), heard)

    def test_a_pause_of_one_to_ten_seconds_loses_nothing_said_after_it(self):
        first, second = samples_of("cards/002.wav"), samples_of(LIBRIVOX[0])
        for pause, kind, level in ((1, "white", -65), (3, None, 0), (6, "pink", -50), (10, "white", -50),
                                   (8, None, 0), (2, "hum", -50)):
            with self.subTest(pause=pause, room=kind, level=level):
                gap = room(kind, pause, level) if kind else np.zeros(pause * RATE, np.float32)
                result = self.transcribe(np.concatenate([first, gap, second]))
                self.assertEqual(result.text, "Four queen of clubs. And Mr. John Dashwood had then leisure to "
                                              "consider how much there might be prudently in his power to do for them.")
                # Word times still count from the take's start.
                tokens = [token for sentence in result.sentences for token in sentence.tokens]
                self.assertLess(tokens[0].start, first.size / RATE)
                self.assertGreater(tokens[4].start, (first.size + gap.size) / RATE)

    def test_a_sentence_that_ends_where_a_stretch_ends_keeps_its_mark(self):
        take = spoken_take(["librivox/sense_and_sensibility_01_austen_64kb-%s.wav" % n for n in ("0890", "0920")],
                           pause=0.3)
        self.assertIn("ill-disposed. Had he married", self.transcribe(take).text)

    def test_a_preview_overtaken_by_the_final_take_stops_decoding(self):
        take = spoken_take(LIBRIVOX[:1])
        path_preview = os.path.join(self.folder, "preview.wav")
        write_wav(path_preview, take[: int(6.5 * RATE)])
        answers = {}
        stepping = threading.Event()
        step = self.model.step

        def slow_step(*args):
            stepping.set()
            time.sleep(0.05)
            return step(*args)

        self.model.step = slow_step
        preview = threading.Thread(target=lambda: answers.update(preview=self.model.generate(path_preview).text))
        preview.start()
        stepping.wait(30)
        del self.model.step
        final = self.transcribe(take)
        preview.join(60)
        self.assertEqual(final.text, "And Mr. John Dashwood had then leisure to consider how much there might be "
                                     "prudently in his power to do for them.")
        self.assertLess(len(answers["preview"]), len(final.text) // 2, answers)

    def test_prefixes_of_takes_cut_every_quarter_second_never_answer_a_loop(self):
        # As a dictation's live previews send them, the last one whole with
        # the speaker's silence after it.
        quarter = RATE // 4
        for name, take, ending in (
                ("flite", flite_samples(LOOPING, self.folder),
                 "the new office has thirty two desks and four meeting rooms."),
                ("librivox", samples_of(LIBRIVOX[0]), "prudently in his power to do for them."),
                ("librivox", samples_of(LIBRIVOX[3]), "made amiable himself.")):
            for end in range(quarter, take.size, quarter):
                with self.subTest(take=name, seconds=end / RATE):
                    text = self.transcribe(take[:end]).text
                    self.assertIsNone(loop_in(text, end / RATE), text)
            text = self.transcribe(np.concatenate([take, np.zeros(RATE // 2, np.float32)])).text
            self.assertIsNone(loop_in(text, take.size / RATE), text)
            self.assertTrue(text.endswith(ending), text)

    def test_a_stretch_that_loops_is_decoded_again_with_silence_after_it_and_never_remembered(self):
        take = flite_samples(LOOPING, self.folder)
        path = os.path.join(self.folder, "prefix.wav")
        for end in range(RATE // 4, take.size, RATE // 4):
            # The prefix as a transcription of it hears it: read from its file,
            # without the digital silence before the voice.
            write_wav(path, take[:end])
            heard = np.asarray(load_audio(path, RATE), dtype=np.float32)
            features = self.model._features(heard[np.flatnonzero(heard)[0]:])
            first = self.model.decode(mx.array(features[None]))[0]
            if first.looped is not None:
                break
        else:
            self.fail("no prefix made the decoder repeat itself")
        # Its answer is what came before the loop.
        written = "".join(token.text for token in first.sentences[0].tokens).strip()
        self.assertIsNone(loop_in(written, end / RATE), written)
        counted = self.counting_encodes()
        again = self.model.decode(mx.array(features[None]))[0]
        self.assertEqual((len(counted), repr(again.looped)), (1, repr(first.looped)))
        # A take of that one stretch answers what the stretch says before the
        # speaker's silence; asked again, the looping decode runs again.
        text = self.model.generate(path).text
        self.assertIsNone(loop_in(text, end / RATE), text)
        self.assertGreater(len(text.split()), len(written.split()), (text, written))
        self.assertEqual(len(counted), 3)
        self.assertEqual(self.model.generate(path).text, text)
        self.assertEqual(len(counted), 4)

    def test_a_sentence_said_again_is_written_again(self):
        said = "Please schedule a meeting with the marketing team for next Tuesday afternoon."
        take = flite_samples(" ".join([said] * 8), self.folder)
        self.assertEqual(self.transcribe(take).text, " ".join([said] * 8))

    def test_a_window_of_running_words_the_model_gives_up_on_is_decoded_again(self):
        said = "please schedule a meeting with the marketing team for next tuesday afternoon"
        running = flite_samples(" ".join([said] * 8), self.folder)
        # Seven seconds of words without a pause, opening inside a phrase:
        # the model writes "2." for them, and ends.
        window = running[np.flatnonzero(running)[0]:][169920:284160]
        features = self.model._features(window)
        first = self.model.decode(mx.array(features[None]), speech=True, ends_in_pause=True)[0]
        self.assertEqual((first.text, first.looped.kept), ("2.", 3))
        text = self.model._stretch_text(window)
        self.assertEqual(text.count("schedule a meeting with the marketing team"), 1, text)
        self.assertGreaterEqual(len(text.split()), 15, text)

    def test_the_sentence_read_scores_above_another_and_above_its_sound_dulled(self):
        take = samples_of(LIBRIVOX[1])
        features = np.asarray(get_logmel(take, self.model.preprocessor_config))
        alignment = self.model.forced_alignment(["He was not an ill disposed young man",
                                                 "The weather is fine today", ""])
        read = alignment.score(0, features)
        self.assertGreater(read, alignment.score(1, features) + 20)
        dulled = np.ones(features.shape[1], np.float32)
        dulled[6:] = 0.05
        self.assertGreater(read, alignment.score(0, features * dulled))
        self.assertFalse(alignment.usable(2))
        self.assertIsNone(alignment.score(0, np.zeros_like(features)))

    def test_a_runtime_that_dies_is_started_again_for_the_next_take(self):
        take = samples_of("cards/002.wav")
        self.assertEqual(self.transcribe(take).text, "Four queen of clubs.")
        os.kill(loading.RUNTIME._process.pid, signal.SIGKILL)
        loading.RUNTIME._process.wait()
        self.assertEqual(self.transcribe(take).text, "Four queen of clubs.")

    def test_a_decode_whose_worker_died_under_it_says_the_runtime_was_restarted(self):
        encoded, _ = loading.RUNTIME.encode(samples_of("cards/002.wav"))
        os.kill(loading.RUNTIME._process.pid, signal.SIGKILL)
        loading.RUNTIME._process.wait()
        # The step reaches a new worker, which never held that output.
        with self.assertRaises(runtime.RuntimeFailure) as failure:
            loading.RUNTIME.step(encoded, None, 1)
        self.assertEqual(str(failure.exception), "the recogniser's runtime was restarted during the decode")


class DamagedModelTest(unittest.TestCase):
    """A model or runtime that will not load says why, every time."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def damaged_copy(self, name, damage):
        model = os.path.join(self.folder, name)
        shutil.copytree(os.path.join(RECOGNISER, "model"), model)
        shutil.copy(os.path.join(SOURCE, "resources", "engine-model", "config.json"), model)
        damage(model)
        return model

    @unittest.skipUnless(HAS_MODEL, "the build has not fetched the recogniser")
    def test_a_damaged_file_fails_with_a_reason_naming_it_and_is_set_aside(self):
        def corrupt(model):
            path = os.path.join(model, "decoder_model_merged.onnx")
            with open(path, "r+b") as network:
                network.seek(os.path.getsize(path) // 2)
                network.write(b"\xff" * 4096)

        def truncated(model):
            with open(os.path.join(model, "encoder_model.onnx"), "r+b") as network:
                network.truncate(1000)

        def missing(model):
            os.unlink(os.path.join(model, "encoder_model.onnx"))

        def detector(model):
            path = os.path.join(model, "silero_vad_16k_op15.onnx")
            with open(path, "r+b") as network:
                network.seek(os.path.getsize(path) // 3)
                network.write(b"\x00" * 512)

        def folder_in_its_place(model):
            os.unlink(os.path.join(model, "encoder_model.onnx"))
            os.makedirs(os.path.join(model, "encoder_model.onnx", "inside"))

        def unreadable_config(model):
            with open(os.path.join(model, "config.json"), "r+b") as config:
                config.seek(config.read().index(b'"sha256"') + len(b'"sha256"'))
                config.write(b" ")

        repaired = "; it was set aside and Quorvane repairs it at its next start"
        damaged = "decoder_model_merged.onnx is damaged (its contents are not the model's)" + repaired
        cases = (
            ("corrupt", corrupt, damaged, "decoder_model_merged.onnx"),
            ("truncated", truncated, damaged.replace("decoder_model_merged", "encoder_model"), "encoder_model.onnx"),
            ("missing", missing, "encoder_model.onnx is missing; Quorvane repairs it at its next start", None),
            ("folder", folder_in_its_place,
             "encoder_model.onnx is damaged (a folder or other non-file is in its place)" + repaired,
             "encoder_model.onnx"),
            ("detector", detector, damaged.replace("decoder_model_merged", "silero_vad_16k_op15"),
             "silero_vad_16k_op15.onnx"),
            ("config", unreadable_config,
             r"config.json is damaged \(Expecting ':' delimiter: line \d+ column \d+ \(char \d+\)\)" + repaired,
             "config.json"),
        )
        for name, damage, reason, set_aside in cases:
            with self.subTest(name):
                model = self.damaged_copy(name, damage)
                for _ in range(2):
                    with self.assertRaises(runtime.ModelNotLoaded) as failure:
                        loading.load_recogniser(model)
                    self.assertRegex(str(failure.exception), "^%s$" % (
                        re.escape("the dictation model in %s did not load: " % os.path.realpath(model))
                        + (reason if name == "config" else re.escape(reason))))
                # What is set aside is gone from its name, so the program
                # finds it missing; once the file is back the model loads.
                if set_aside:
                    self.assertTrue(os.path.lexists(os.path.join(model, set_aside + ".damaged")))
                for file in ("encoder_model.onnx", "decoder_model_merged.onnx", "silero_vad_16k_op15.onnx", "config.json"):
                    if not os.path.isfile(os.path.join(model, file)):
                        shutil.copy(os.path.join(self.model_source(file), file), model)
                loading.load_recogniser(model)

    @staticmethod
    def model_source(name):
        return (os.path.join(SOURCE, "resources", "engine-model") if name == "config.json"
                else os.path.join(RECOGNISER, "model"))

    def load_with_node(self, node, model):
        """Loads `model` with `node` as Node and a runtime of the test's own;
        the failure, and whether the runtime still counts as installed."""
        runtime_copy = os.path.join(self.folder, "runtime-" + os.path.basename(model))
        shutil.copytree(os.path.join(RECOGNISER, "runtime"), runtime_copy)
        saved = dict(os.environ)
        os.environ.update(QV_NODE=node, QV_RECOGNISER_RUNTIME=runtime_copy)
        try:
            runtime.check_runtime_files()
            with self.assertRaises(runtime.ModelNotLoaded) as failure:
                loading.load_recogniser(model)
            try:
                runtime.check_runtime_files()
                installed = True
            except ImportError:
                installed = False
        finally:
            os.environ.clear()
            os.environ.update(saved)
        return str(failure.exception), installed

    @unittest.skipUnless(os.path.isdir(os.path.join(RECOGNISER, "model")), "the build has not fetched the recogniser")
    def test_a_runtime_that_will_not_start_is_installed_again_at_the_next_start(self):
        # A "Node" that ends at once, as a runtime whose binding will not load.
        reason, installed = self.load_with_node("/bin/false", self.damaged_copy("whole", lambda model: None))
        self.assertIn("did not load: the recogniser's runtime would not start", reason)
        self.assertTrue(reason.endswith("; the engine is installed again at the next start"), reason)
        self.assertFalse(installed)

    @unittest.skipUnless(os.path.isdir(os.path.join(RECOGNISER, "model")), "the build has not fetched the recogniser")
    def test_without_node_the_reason_says_what_to_install_and_the_engine_stays_installed(self):
        node = os.path.join(self.folder, "no-node")
        reason, installed = self.load_with_node(node, self.damaged_copy("without-node", lambda model: None))
        self.assertTrue(reason.endswith("did not load: Node is not installed (%s was not found): install it with "
                                        "`sudo apt install nodejs`" % node), reason)
        self.assertTrue(installed)

if __name__ == "__main__":
    unittest.main()
