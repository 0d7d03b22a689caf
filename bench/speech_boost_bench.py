#!/usr/bin/python3
"""Timing of the speech server script's word boost and voice adaptation on the
Linux recogniser, in process:

- a 5 s take (flite speech padded with silence) transcribed with 200 boosted
  words against none: target under 15 % slower (median of alternating runs);
- a fit of the voice adapter on 12 flite clips of the training sentences:
  target under 120 s.

Run: /usr/bin/python3 bench/speech_boost_bench.py [runs] [--out FILE]
With --out, the figures are also written to FILE in the JSON shape of the
other benchmarks' reports, for bench/run-all.sh."""

import argparse
import base64
import json
import os
import shutil
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "speechengine"))
ENGINE_ROOT = tempfile.mkdtemp()
os.environ["QV_ENGINE_ROOT"] = ENGINE_ROOT

from speech_server_test import SENTENCE, flite_take, load_script_helpers, with_model  # noqa: E402

TRAINING = [
    "The quick brown fox jumps over the lazy dog", "She sells sea shells by the sea shore today",
    "Please increase the dosage to three hundred milligrams", "We reviewed the patient chart before the appointment",
    "The meeting is scheduled for Tuesday afternoon", "He was genuinely pleased with the work we did",
    "The committee approved the budget without discussion", "Weather permitting we will leave early tomorrow",
    "Please confirm the address before you send it", "The library closes at six on weekday evenings",
    "My name is spelled the way I just said it", "Thank you for calling, how can I help you today",
]
WORDS = ["Word%03d" % index for index in range(180)] + [
    "Nakamura", "Okonkwo", "Quorvane", "Abernathy", "Brightwell", "Castellano", "Delacroix", "Eriksson",
    "Fitzgerald", "Gallagher", "Hargreaves", "Ingram", "Jablonski", "Kowalczyk", "Lindqvist", "Montgomery",
    "Ostrowski", "Pemberton", "Quintero", "Rasmussen"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runs", nargs="?", type=int, default=15)
    parser.add_argument("--out")
    options = parser.parse_args()
    runs = options.runs
    with_model(ENGINE_ROOT)
    script = load_script_helpers()
    model = script["_qv_stt"]()
    take = os.path.join(ENGINE_ROOT, "take.wav")
    with open(take, "wb") as out:
        out.write(flite_take(SENTENCE, 5.0, ENGINE_ROOT))

    def send(words):
        script["_qv_set_bias"](script["_QVBiasRequest"](words=words, boost=9.0))

    # Every run decodes the whole take, as the first request of a dictation
    # does: a later request for the same take would otherwise find its
    # finished stretches decoded already.
    from mlx_audio.stt.models.parakeet import parakeet
    from mlx_audio.stt.models.parakeet.takes import Stretches
    model.generate(take)  # the runtime warm
    plain, boosted = [], []
    for _ in range(runs):
        for words, times in (([], plain), (WORDS, boosted)):
            send(words)
            parakeet._STRETCHES = Stretches()
            started = time.perf_counter()
            model.generate(take)
            times.append(time.perf_counter() - started)
    send([])
    slower = statistics.median(boosted) / statistics.median(plain) - 1.0
    print("5 s take: %.3f s plain, %.3f s with 200 boosted words (median of %d): %+.1f %% (target < 15 %%)"
          % (statistics.median(plain), statistics.median(boosted), runs, slower * 100.0))

    # Each alternating pair's slowdown gives the spread around the medians' one.
    pairs = sorted(b / p - 1.0 for b, p in zip(boosted, plain))

    script["_qv_adapt_clear"]()
    for sentence in TRAINING:
        audio = base64.b64encode(flite_take(sentence, 0.0, ENGINE_ROOT)).decode("ascii")
        script["_qv_adapt_clip"](script["_QVClip"](text=sentence, audio=audio))
    started = time.perf_counter()
    answer = script["_qv_adapt_fit"]()
    fit = time.perf_counter() - started
    print("fit of 12 clips: %.1f s, %d steps, last loss %.3f (target < 120 s)" % (fit, answer["steps"], answer["loss"]))
    script["_qv_adapt_clear"]()
    if options.out:
        p90 = pairs[min(len(pairs) - 1, int(0.9 * (len(pairs) - 1) + 0.5))]
        report = {"benchmarks": [
            {"name": "SpeechBoost/boostedSlowdown", "run_name": "SpeechBoost/boostedSlowdown", "run_type": "iteration",
             "median_pct": slower * 100.0, "p90_pct": p90 * 100.0, "max_pct": pairs[-1] * 100.0},
            {"name": "SpeechBoost/voiceFit", "run_name": "SpeechBoost/voiceFit", "run_type": "iteration",
             "real_time": fit * 1000.0, "time_unit": "ms"}]}
        with open(options.out, "w", encoding="utf-8") as out:
            json.dump(report, out)


if __name__ == "__main__":
    try:
        main()
    finally:
        shutil.rmtree(ENGINE_ROOT)
