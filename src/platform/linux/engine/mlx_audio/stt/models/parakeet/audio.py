"""The recogniser's front end. The network takes the sound itself (16 kHz
samples), so the features handed to `decode` are a complete picture of the
sound from which it is rebuilt exactly: the modified discrete cosine transform
(MDCT) of the samples, one row per frame of `window_stride` seconds and one
column per frequency band of sample_rate / 2 / `features` Hz. Scaling a column
scales that band of the sound, which is where a voice adapter acts: the sound
the network takes is the sound with its bands so shaped (`sound_of`).

Frames overlap by half under a sine window, so that the inverse transform
cancels every frame's aliasing with its neighbours' (TDAC): the samples come
back as they went in, to the precision of 32-bit floats."""

import numpy as np

import mlx.core as mx


class PreprocessArgs:
    def __init__(self, sample_rate=16000, features=32):
        self.sample_rate = sample_rate
        self.features = features

    @property
    def window_stride(self):
        return self.features / float(self.sample_rate)


_BASES = {}


def _basis(channels):
    """(window, basis): the sine window of 2 x `channels` samples and the MDCT's
    cosines, one column per band."""
    if channels not in _BASES:
        n = np.arange(2 * channels)[:, None]
        k = np.arange(channels)[None, :]
        window = np.sin(np.pi * (np.arange(2 * channels) + 0.5) / (2 * channels))
        cosines = np.cos(np.pi / channels * (n + 0.5 + channels / 2.0) * (k + 0.5))
        _BASES[channels] = (window, cosines)
    return _BASES[channels]


def get_logmel(audio, args):
    """The MDCT rows of `audio` (samples in [-1, 1], an array of any type), as
    float32 of shape (frames, args.features): frame i covers samples
    (i - 1) x features to (i + 1) x features, so the first and the last frame
    reach into the silence around the take."""
    samples = np.asarray(audio, dtype=np.float64).reshape(-1)
    channels = args.features
    window, cosines = _basis(channels)
    frames = -(-samples.size // channels) + 1
    padded = np.zeros((frames + 1) * channels)
    padded[channels:channels + samples.size] = samples
    blocks = padded.reshape(-1, channels)
    windows = np.concatenate([blocks[:-1], blocks[1:]], axis=1) * window
    return mx.array((windows @ cosines).astype(np.float32))


def sound_of(features, samples=None):
    """The samples that MDCT rows `features` (frames, bands) stand for, as
    float32; `samples` cuts them to the take's own length."""
    rows = np.asarray(features, dtype=np.float64)
    rows = rows.reshape(-1, rows.shape[-1]) if rows.ndim else rows.reshape(0, 1)
    channels = rows.shape[-1]
    window, cosines = _basis(channels)
    halves = (rows @ cosines.T) * window * (2.0 / channels)
    out = np.zeros((rows.shape[0] + 1) * channels)
    for part in (0, 1):
        view = out[part * channels: part * channels + rows.shape[0] * channels].reshape(-1, channels)
        view += halves[:, part * channels:(part + 1) * channels]
    out = out[channels:]
    if samples is not None:
        out = out[:samples]
    return np.clip(out, -1.0, 1.0).astype(np.float32)
