#!/usr/bin/env python3
"""Fades a 16-bit mono WAV out into and in from every silence inside it.

espeak-ng leaves runs of exact zeros between words and starts the next word at full level, a
click in the sound itself (and, read through a band-limited kernel, a burst of its ringing at the
band's edge just before the word). Each run of at least --min-ms of zeros gets a raised-cosine
fade of --fade-ms on the samples before it and after it; the length does not change.
usage: tools/fade-at-silences.py IN.wav OUT.wav [--fade-ms 5] [--min-ms 1]
"""
import argparse
import array
import math
import sys
import wave


def silences(samples, shortest):
    """The (start, end) of every run of at least `shortest` zeros."""
    runs, start = [], None
    for n, value in enumerate(samples):
        if value == 0:
            if start is None:
                start = n
        elif start is not None:
            if n - start >= shortest:
                runs.append((start, n))
            start = None
    if start is not None and len(samples) - start >= shortest:
        runs.append((start, len(samples)))
    return runs


def fade(samples, frames, runs):
    """Scales the `frames` samples on either side of each run by a raised cosine from 0 at the run."""
    gains = [0.5 - 0.5 * math.cos(math.pi * (k + 1) / (frames + 1)) for k in range(frames)]
    for start, end in runs:
        for k in range(frames):  # k frames away from the run
            before, after = start - 1 - k, end + k
            if before >= 0:
                samples[before] = round(samples[before] * gains[k])
            if after < len(samples):
                samples[after] = round(samples[after] * gains[k])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--fade-ms", type=float, default=5.0)
    parser.add_argument("--min-ms", type=float, default=1.0)
    args = parser.parse_args()
    with wave.open(args.source, "rb") as reader:
        if reader.getnchannels() != 1 or reader.getsampwidth() != 2:
            sys.exit(f"{args.source}: not 16-bit mono")
        rate = reader.getframerate()
        samples = array.array("h", reader.readframes(reader.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    runs = silences(samples, max(1, round(rate * args.min_ms / 1000)))
    fade(samples, max(1, round(rate * args.fade_ms / 1000)), runs)
    if sys.byteorder != "little":
        samples.byteswap()
    with wave.open(args.target, "wb") as writer:
        writer.setnchannels(1)
        writer.setsampwidth(2)
        writer.setframerate(rate)
        writer.writeframes(samples.tobytes())
    print(f"{args.target}: {len(runs)} silences, faded into and out of")


if __name__ == "__main__":
    main()
