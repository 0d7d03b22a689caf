"""WAV reading and writing and sample-rate conversion.

A WAV to transcribe is read by its own chunks, never by what its header
claims alone: the samples are those the file really holds, so the memory a
take costs is bounded by its bytes. Only what a microphone gives is taken:
  - 1 to 8 channels (mixed to mono),
  - 8000 to 192000 samples a second,
  - integer PCM of 8 (unsigned), 16, 24 or 32 bits, or 32-bit floats,
as a plain or an extensible format header. Anything else is refused with
`UnsupportedAudio`, whose text says what and why."""

import io
import struct
import wave

import numpy as np

MIN_RATE = 8000
MAX_RATE = 192000
MAX_CHANNELS = 8
INTEGER_BITS = (8, 16, 24, 32)
FLOAT_BITS = (32,)

_PCM = 1
_FLOAT = 3
_EXTENSIBLE = 0xFFFE
# Frames converted at a time: a take is never held as floats of all its channels.
_BLOCK_FRAMES = 1 << 16
# What a 16-bit sample is multiplied by to be a float in [-1, 1].
PCM16_SCALE = 1.0 / 32768.0


class UnsupportedAudio(ValueError):
    """The audio is not a WAV this engine takes; the text says why."""


class _Format:
    def __init__(self, code, channels, rate, block_align, bits):
        self.code, self.channels, self.rate, self.block_align, self.bits = code, channels, rate, block_align, bits


def _chunks(data):
    """The (identifier, start, length) of each chunk of a RIFF WAVE file; a
    chunk's length is what the file holds of it, whatever its header says."""
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise UnsupportedAudio("the audio is not a WAV file (no RIFF WAVE header)")
    place = 12
    while place + 8 <= len(data):
        identifier = bytes(data[place:place + 4])
        declared = struct.unpack_from("<I", data, place + 4)[0]
        start = place + 8
        length = min(declared, len(data) - start)
        yield identifier, start, length
        place = start + length + (length & 1)


def _format_of(data, start, length):
    if length < 16:
        raise UnsupportedAudio("the WAV's format chunk is %d bytes, too short" % length)
    code, channels, rate, _byte_rate, block_align, bits = struct.unpack_from("<HHIIHH", data, start)
    if code == _EXTENSIBLE:
        if length < 40:
            raise UnsupportedAudio("the WAV's extensible format chunk is %d bytes, too short" % length)
        # The sub-format's first two bytes are the format code it stands for.
        code = struct.unpack_from("<H", data, start + 24)[0]
    return _Format(code, channels, rate, block_align, bits)


def _check(form):
    if form.code not in (_PCM, _FLOAT):
        raise UnsupportedAudio("the WAV's encoding (format %d) is not PCM; only PCM or 32-bit float audio is taken"
                               % form.code)
    if not 1 <= form.channels <= MAX_CHANNELS:
        raise UnsupportedAudio("the WAV has %d channels; 1 to %d are taken" % (form.channels, MAX_CHANNELS))
    if not MIN_RATE <= form.rate <= MAX_RATE:
        raise UnsupportedAudio("the WAV's sample rate is %d Hz; %d to %d Hz is taken"
                               % (form.rate, MIN_RATE, MAX_RATE))
    allowed = FLOAT_BITS if form.code == _FLOAT else INTEGER_BITS
    if form.bits not in allowed:
        kind = "float" if form.code == _FLOAT else "integer"
        raise UnsupportedAudio("the WAV's samples are %d-bit %s; %s-bit %s samples are taken"
                               % (form.bits, kind, "/".join(str(bits) for bits in allowed), kind))
    if form.block_align != form.channels * form.bits // 8:
        raise UnsupportedAudio("the WAV's frames are %d bytes, not %d for %d channels of %d bits"
                               % (form.block_align, form.channels * form.bits // 8, form.channels, form.bits))


def _floats(raw, form):
    """Samples of `raw` (whole frames) as floats in [-1, 1], one column a channel."""
    if form.code == _FLOAT:
        values = np.frombuffer(raw, dtype="<f4")
        values = np.nan_to_num(values, nan=0.0, posinf=1.0, neginf=-1.0)
    elif form.bits == 8:
        values = (np.frombuffer(raw, dtype=np.uint8).astype(np.float32) - 128.0) / 128.0
    elif form.bits == 16:
        values = np.frombuffer(raw, dtype="<i2").astype(np.float32) * np.float32(PCM16_SCALE)
    elif form.bits == 24:
        triples = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        joined = triples[:, 0] | (triples[:, 1] << 8) | (triples[:, 2] << 16)
        values = (joined - ((joined & 0x800000) << 1)).astype(np.float32) / 8388608.0
    else:
        values = np.frombuffer(raw, dtype="<i4").astype(np.float32) / 2147483648.0
    return values.reshape(-1, form.channels)


def _sound_of(source):
    """The bytes of a WAV (a path or bytes), its format, and where its
    samples are in it: (data, format, start, frames)."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        data = memoryview(source)
    else:
        with open(source, "rb") as handle:
            data = memoryview(handle.read())
    form, sound = None, None
    for identifier, start, length in _chunks(data):
        if identifier == b"fmt " and form is None:
            form = _format_of(data, start, length)
        elif identifier == b"data" and sound is None:
            sound = (start, length)
    if form is None:
        raise UnsupportedAudio("the WAV has no format chunk")
    _check(form)
    if sound is None:
        raise UnsupportedAudio("the WAV has no data chunk")
    start, length = sound
    return data, form, start, length // form.block_align


def read_wav(source):
    """Reads a WAV (a path or bytes) as float samples in [-1, 1], mixed to
    mono, and its sample rate; raises UnsupportedAudio for what it does not take."""
    data, form, start, frames = _sound_of(source)
    mono = np.empty(frames, dtype=np.float32)
    for first in range(0, frames, _BLOCK_FRAMES):
        last = min(frames, first + _BLOCK_FRAMES)
        block = _floats(data[start + first * form.block_align:start + last * form.block_align], form)
        mono[first:last] = block.mean(axis=1) if form.channels > 1 else block[:, 0]
    return mono, form.rate


def read_pcm(source):
    """Reads a WAV (a path or bytes) as `read_wav` does, but leaves a mono
    one of 16-bit samples, as a microphone's take comes, as it is: its
    samples are a view of the WAV's own bytes, half the memory of floats.
    Answers (samples, rate, scale): the samples times `scale` are the floats
    `read_wav` gives."""
    data, form, start, frames = _sound_of(source)
    if form.code == _PCM and form.bits == 16 and form.channels == 1:
        return np.frombuffer(data[start:start + 2 * frames], dtype="<i2"), form.rate, PCM16_SCALE
    samples, rate = read_wav(data)
    return samples, rate, 1.0


def wav_bytes(samples, rate):
    """Encodes float samples as a mono 16-bit PCM WAV."""
    pcm = (np.clip(np.asarray(samples, dtype=np.float32), -1.0, 1.0) * 32767.0).astype("<i2")
    out = io.BytesIO()
    with wave.open(out, "wb") as wav:
        wav.setnchannels(1)
        wav.setsampwidth(2)
        wav.setframerate(int(rate))
        wav.writeframes(pcm.tobytes())
    return out.getvalue()


# What is kept below the new rate's half when going down, and the filter's
# length in taps per unit of the rates' ratio: at 48 kHz to 16 kHz the filter
# passes up to 7.6 kHz and is down to nothing by about 8.5 kHz.
_PASSED = 0.95
_TAPS_PER_RATIO = 64
_FFT_SIZE_AT_LEAST = 1 << 14


def _low_pass_kernel(fraction, ratio):
    """A windowed-sinc low-pass filter passing frequencies below `fraction` of
    the sample rate."""
    half = int(np.ceil(_TAPS_PER_RATIO * ratio / 2.0))
    offsets = np.arange(-half, half + 1, dtype=np.float64)
    kernel = 2.0 * fraction * np.sinc(2.0 * fraction * offsets) * np.blackman(offsets.size)
    return kernel / kernel.sum()


def _low_passed(samples, fraction, ratio):
    """`samples` through the low-pass filter, block by block (overlap-add of
    FFT convolutions), delay removed: the same length out as in."""
    kernel = _low_pass_kernel(fraction, ratio)
    size = max(_FFT_SIZE_AT_LEAST, 1 << int(np.ceil(np.log2(4 * kernel.size))))
    step = size - kernel.size + 1
    spectrum = np.fft.rfft(kernel, size)
    delay = kernel.size // 2
    out = np.zeros(samples.size + kernel.size - 1, dtype=np.float32)
    for start in range(0, samples.size, step):
        block = samples[start:start + step]
        convolved = np.fft.irfft(np.fft.rfft(block, size) * spectrum, size)[:block.size + kernel.size - 1]
        out[start:start + convolved.size] += convolved.astype(np.float32)
    return out[delay:delay + samples.size]


def resample(samples, from_rate, to_rate):
    """`samples` at `from_rate` brought to `to_rate`: low-passed below the new
    rate's half first when the rate goes down, so that nothing above it folds
    into what is heard, then interpolated linearly, block by block."""
    samples = np.asarray(samples, dtype=np.float32).reshape(-1)
    if from_rate <= 0 or to_rate <= 0:
        raise UnsupportedAudio("a sample rate of %s Hz to %s Hz cannot be converted" % (from_rate, to_rate))
    if from_rate == to_rate or samples.size == 0:
        return samples
    step = float(from_rate) / float(to_rate)
    if to_rate < from_rate:
        samples = _low_passed(samples, _PASSED * 0.5 / step, step)
    count = int(round(samples.size / step))
    out = np.empty(count, dtype=np.float32)
    last = samples.size - 1
    for first in range(0, count, _BLOCK_FRAMES):
        positions = np.arange(first, min(count, first + _BLOCK_FRAMES), dtype=np.float64) * step
        below = np.minimum(positions.astype(np.int64), last)
        above = np.minimum(below + 1, last)
        weight = (positions - below).astype(np.float32)
        out[first:first + positions.size] = samples[below] * (1.0 - weight) + samples[above] * weight
    return out
