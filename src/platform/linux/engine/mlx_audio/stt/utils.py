"""The speech-to-text loader and audio loader."""

import numpy as np

import mlx.core as mx
import mlx_audio.utils
from mlx_audio.audio_io import read_pcm, read_wav, resample
from mlx_audio.stt.models.parakeet.parakeet import ParakeetTDT
from mlx_audio.stt.models.parakeet.samples import TakeSamples


def load_model(path_or_name):
    """Loads the recogniser named by a model folder or a hub name. The weights
    go through the package's weight loader looked up at call time, so a
    wrapper installed over it applies."""
    return ParakeetTDT(str(path_or_name), mlx_audio.utils.load_weights(path_or_name))


def load_audio(source, sample_rate, dtype=mx.float32):
    """A WAV (a path, or its bytes) as mono samples in [-1, 1] at
    `sample_rate`, of type `dtype`."""
    samples, rate = read_wav(source)
    return mx.array(np.asarray(resample(samples, rate, sample_rate), dtype=np.float32), dtype)


def load_take(source, sample_rate):
    """A WAV (a path, or its bytes) as a TakeSamples at `sample_rate`: a mono
    take of 16-bit samples at that rate is kept as it came, any other is
    made floats."""
    samples, rate, scale = read_pcm(source)
    if rate != sample_rate:
        samples, scale = resample(samples * np.float32(scale), rate, sample_rate), 1.0
    return TakeSamples(samples, scale)
