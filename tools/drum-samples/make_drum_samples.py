#!/usr/bin/env python3
"""Synthesises the three drum sounds of the drum instrument and writes them as WAV files.

    python3 tools/drum-samples/make_drum_samples.py [output folder]   (default: resources/samples)

Every sound is mono, 44100 Hz, 16-bit PCM, made from fixed formulas and a fixed-seed noise
generator, so running the script again gives byte-identical files:

  kick.wav          9023 samples: a sine whose pitch falls from 160 Hz to 48 Hz, a short click
                    and an exponential decay.
  snare-m.wav       6200 samples: two decaying drum-head tones (185 Hz, 330 Hz) under a burst of
                    band-limited noise (the snares).
  hihat-closed.wav  5093 samples: high-passed noise mixed with six inharmonic square partials,
                    decaying fast.

Each sound is scaled to a peak of -1 dBFS and ends with a 5 ms fade, so no sample starts or stops
with a step.
"""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 44100


class Noise:
    """A 32-bit linear congruential generator: the same numbers on every machine."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (1664525 * self.state + 1013904223) & 0xFFFFFFFF
        return self.state / 2147483648.0 - 1.0


def kick(n):
    out, phase = [], 0.0
    for i in range(n):
        t = i / RATE
        freq = 48.0 + 112.0 * math.exp(-t / 0.035)
        phase += 2.0 * math.pi * freq / RATE
        body = math.sin(phase) * math.exp(-t / 0.09)
        click = math.exp(-t / 0.0015) * 0.6 * math.sin(2.0 * math.pi * 1800.0 * t)
        out.append(body + click)
    return out


def snare(n):
    noise, out, low, prev = Noise(0x5EED), [], 0.0, 0.0
    for i in range(n):
        t = i / RATE
        tone = (math.sin(2.0 * math.pi * 185.0 * t) + 0.6 * math.sin(2.0 * math.pi * 330.0 * t)) * math.exp(-t / 0.045)
        white = noise.next()
        low += 0.35 * (white - low)          # one-pole low-pass at about 3 kHz
        band = low - prev                    # then a first difference: band-limited snares
        prev = low
        out.append(0.55 * tone + 1.6 * band * math.exp(-t / 0.06))
    return out


def hihat(n):
    noise, out, prev = Noise(0x4A7), [], 0.0
    partials = [205.3, 304.4, 369.6, 522.7, 540.0, 800.0]
    for i in range(n):
        t = i / RATE
        white = noise.next()
        high = white - prev                  # first difference: a gentle high-pass
        prev = white
        metal = sum(1.0 if math.sin(2.0 * math.pi * f * 8.0 * t) >= 0.0 else -1.0 for f in partials) / 6.0
        out.append((0.8 * high + 0.3 * metal) * math.exp(-t / 0.025))
    return out


def normalise_and_fade(samples):
    peak = max(abs(s) for s in samples) or 1.0
    gain = 10.0 ** (-1.0 / 20.0) / peak
    fade = int(0.005 * RATE)
    n = len(samples)
    result = []
    for i, s in enumerate(samples):
        envelope = min(1.0, (n - 1 - i) / fade)
        result.append(s * gain * envelope)
    return result


def write(path, samples):
    frames = b"".join(struct.pack("<h", max(-32768, min(32767, int(round(s * 32767.0))))) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources" / "samples"
    folder.mkdir(parents=True, exist_ok=True)
    for name, generator, length in (("kick.wav", kick, 9023), ("snare-m.wav", snare, 6200), ("hihat-closed.wav", hihat, 5093)):
        write(folder / name, normalise_and_fade(generator(length)))
        print(folder / name)


if __name__ == "__main__":
    main()
