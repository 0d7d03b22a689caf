"""What the recogniser's runtime worker holds, asked through its "held"
request (nothing once a take is answered, few decoder states at any time of a
decode), and its resident size, which a long dictation does not raise. With
the speech server script's word boost in force (its look-ahead leaves
reference cycles that only Python's cycle collector frees, so the collector is
kept off here) and on a take whose previews make the decoder repeat itself. In
a process of its own: the script patches the recogniser's class."""

import gc
import os
import threading
import unittest

import numpy as np

from speech_server_test import RECOGNISER, load_script_helpers
from recogniser_test import LIBRIVOX, LOOPING, RATE, ModelTest, flite_samples, samples_of, write_wav

from mlx_audio.stt.models.parakeet import loading

# Decoder states a decode may hold at once: the state it is at and those the
# boost looked ahead to from it.
STATES_AT_ONCE = 64


def resident_mib(pid):
    """The resident memory of process `pid`, in MiB."""
    with open("/proc/%d/status" % pid, encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    raise RuntimeError("no resident size for %d" % pid)


def held():
    answer, _ = loading.RUNTIME.request({"op": "held"})
    return answer["encoded"], answer["states"]


@unittest.skipUnless(os.path.isdir(os.path.join(RECOGNISER, "model")), "the build has not fetched the recogniser")
class WorkerMemoryTest(ModelTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        script = load_script_helpers()
        script["_qv_set_bias"](script["_QVBiasRequest"](words=["Stevan", "Sarah", "Smith"], boost=9.0))
        cls.looping = flite_samples(LOOPING, cls.folder)

    def setUp(self):
        gc.disable()
        self.addCleanup(gc.enable)

    def transcribe(self, samples, name="take.wav"):
        path = os.path.join(self.folder, name)
        write_wav(path, samples)
        return self.model.generate(path).text

    def counting_states(self):
        """A list of how many decoder states the worker held after each step."""
        counts = []
        step = loading.RUNTIME.step

        def counting(*args):
            answer = step(*args)
            counts.append(held()[1])
            return answer

        loading.RUNTIME.step = counting
        self.addCleanup(setattr, loading.RUNTIME, "step", step)
        return counts

    def test_the_worker_holds_nothing_once_a_take_is_answered(self):
        for name, take in (("flite", self.looping), ("librivox", samples_of(LIBRIVOX[1]))):
            for end in list(range(RATE // 2, take.size, RATE // 2)) + [take.size]:
                with self.subTest(take=name, seconds=end / RATE):
                    self.transcribe(take[:end])
                    # Told already, not with the next request.
                    self.assertEqual(loading.RUNTIME._forgotten, [])
                    self.assertEqual(held(), (0, 0))

    def test_a_preview_overtaken_by_the_final_take_leaves_nothing_held(self):
        take = samples_of(LIBRIVOX[2])
        step = self.model.step
        stepping = threading.Event()

        def noticed_step(*args):
            stepping.set()
            return step(*args)

        self.model.step = noticed_step
        preview = threading.Thread(target=self.transcribe, args=(take[: take.size * 3 // 4], "preview.wav"))
        preview.start()
        stepping.wait(30)
        self.model.step = step
        self.transcribe(np.concatenate([take, np.zeros(RATE // 2, np.float32)]))
        preview.join(60)
        self.assertEqual(held(), (0, 0))

    def test_a_long_dictation_leaves_the_worker_the_size_its_first_seconds_made_it(self):
        speech = [samples_of(name) for name in LIBRIVOX] + [self.looping]
        gap = np.zeros(RATE // 3, np.float32)
        take = np.concatenate([part for clip in speech * 3 for part in (clip, gap)])
        sizes = {}
        # A preview every second, as the program sends them, then the whole.
        for end in list(range(RATE, take.size, RATE)) + [take.size]:
            self.transcribe(take[:end])
            sizes[end // RATE] = resident_mib(loading.RUNTIME._process.pid)
        self.assertGreater(len(sizes), 60)
        self.assertLess(max(sizes.values()) - sizes[15], 20, sizes)

    def test_a_decode_holds_few_states_at_any_time_even_where_it_repeats_itself(self):
        counts = self.counting_states()
        for end in list(range(RATE // 4, self.looping.size, RATE // 4)) + [self.looping.size]:
            self.transcribe(self.looping[:end])
        self.assertGreater(len(counts), 100)
        self.assertLessEqual(max(counts), STATES_AT_ONCE)


if __name__ == "__main__":
    unittest.main()
