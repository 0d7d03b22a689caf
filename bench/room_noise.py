"""Takes heard as in a room: seeded noise laid under and around speech, so a
benchmark hears the same room on every run.

- white: a microphone's and a fan's hiss, flat over the band;
- pink: a room's rumble, its power falling with frequency as 1/f;
- hum: mains hum, 50 Hz and its harmonics, each weaker than the one below.

Levels are RMS in dBFS (relative to a full scale of 1.0), as a meter reads
them. Samples are float32 at 16 kHz."""

import numpy as np

RATE = 16000
MAINS_HZ = 50.0
# The harmonics of the hum and how strong each is beside the fundamental.
HUM_HARMONICS = {1: 1.0, 2: 0.5, 3: 0.6, 4: 0.25, 5: 0.3, 7: 0.15}
# Pink noise is shaped from this frequency up; below it the band stays flat.
PINK_LOWEST_HZ = 20.0
# Each kind of room and its level in dBFS.
ROOMS = {"white": -55.0, "pink": -50.0, "hum": -50.0}


def at_level(noise, level):
    rms = float(np.sqrt(np.mean(np.square(noise, dtype=np.float64))))
    return (noise * (10.0 ** (level / 20.0) / rms)).astype(np.float32)


def white(count, level, seed):
    return at_level(np.random.default_rng(seed).normal(0.0, 1.0, count), level)


def pink(count, level, seed):
    spectrum = np.fft.rfft(np.random.default_rng(seed).normal(0.0, 1.0, count))
    frequencies = np.fft.rfftfreq(count, 1.0 / RATE)
    spectrum /= np.sqrt(np.maximum(frequencies, PINK_LOWEST_HZ))
    return at_level(np.fft.irfft(spectrum, count), level)


def hum(count, level, seed):
    phases = np.random.default_rng(seed).uniform(0.0, 2.0 * np.pi, len(HUM_HARMONICS))
    time = np.arange(count) / RATE
    wave = sum(strength * np.sin(2.0 * np.pi * MAINS_HZ * harmonic * time + phase)
               for (harmonic, strength), phase in zip(HUM_HARMONICS.items(), phases))
    return at_level(wave, level)


KINDS = {"white": white, "pink": pink, "hum": hum}


def noise(kind, count, seed, level=None):
    """`count` samples of room `kind` at `level` dBFS (the room's own level
    when none)."""
    return KINDS[kind](count, ROOMS[kind] if level is None else level, seed)


def in_room(pieces, kind, seed, around=1.0, between=0.0):
    """`pieces` of speech one after another, `between` seconds apart, with
    `around` seconds of the room before and after and the room under all of it."""
    gap = np.zeros(int(between * RATE), np.float32)
    edge = np.zeros(int(around * RATE), np.float32)
    spoken = [edge]
    for index, piece in enumerate(pieces):
        spoken += ([gap] if index else []) + [piece]
    spoken.append(edge)
    take = np.concatenate(spoken)
    return np.clip(take + noise(kind, take.size, seed), -1.0, 1.0).astype(np.float32)

