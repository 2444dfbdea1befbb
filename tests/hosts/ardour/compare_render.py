#!/usr/bin/env python3
"""A host's bounce against tolvane-render's output of the same preset: the first channel of each,
over the shorter length, aligned where they differ least. Prints the largest sample difference and
the difference's level against the reference; fails above the tolerance.
usage: compare_render.py REFERENCE.wav BOUNCE.wav..."""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from audio_check import onset, read_wav  # noqa: E402

# tolvane-render and live playback read the sources the same way (band-limited), so a bounce
# matches the render but for rounding (measured: no difference at all)
MAX_DIFFERENCE = 1e-5   # largest sample difference, full scale 1
MAX_LEVEL_DB = -100.0   # level of the difference against the reference's RMS
MAX_SHIFT = 1           # frames between the two
SEARCH = 32             # frames searched each side of the onsets' difference
FIT_SECONDS = 0.5       # from the reference's onset, where the shift is fitted


def best_shift(reference, bounce, rate):
    """The bounce's shift against the reference that leaves the least difference over FIT_SECONDS
    from the reference's onset, near the onsets' difference."""
    start = round(onset(reference, rate) * rate)
    guess = round(onset(bounce, rate) * rate) - start
    frames = range(start, min(len(reference), start + round(FIT_SECONDS * rate)))

    def error(shift):
        return sum((reference[i] - bounce[i + shift]) ** 2 if 0 <= i + shift < len(bounce) else 1.0 for i in frames)
    return min(range(guess - SEARCH, guess + SEARCH + 1), key=lambda s: (error(s), abs(s)))


def compare(reference, rate, path):
    bounce, bounce_rate = read_wav(path)
    if bounce_rate != rate:
        print(f'  {path}: rate {bounce_rate}, not {rate}')
        return False
    shift = best_shift(reference, bounce, rate)
    a = reference[max(0, -shift):]
    b = bounce[max(0, shift):]
    n = min(len(a), len(b))
    if n < rate:
        print(f'  {path}: only {n} frames to compare')
        return False
    largest = max(abs(a[i] - b[i]) for i in range(n))
    power = sum(x * x for x in a[:n]) / n
    error = sum((a[i] - b[i]) ** 2 for i in range(n)) / n
    level = 10 * math.log10(error / power) if error > 0 and power > 0 else -math.inf
    print(f'  {os.path.basename(path)}: {n / rate:.2f} s compared, shift {shift} frames, '
          f'largest difference {largest:.2e}, difference level {level:.1f} dB, reference RMS {math.sqrt(power):.4f}')
    return power > 1e-4 and abs(shift) <= MAX_SHIFT and largest <= MAX_DIFFERENCE and level <= MAX_LEVEL_DB


def main():
    reference, rate = read_wav(sys.argv[1])
    ok = True
    for path in sys.argv[2:]:
        ok &= compare(reference, rate, path)
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
