#!/usr/bin/env python3
"""Checks on rendered audio for the host tests (standard library only).

usage:
  audio_check.py loud FILE.wav...             every file peaks above 0.01
  audio_check.py quiet FILE.wav...            every file stays below 0.0001
  audio_check.py morph SECONDS FILE.wav...    each file moves from 440 Hz to 880 Hz with the
                                              crossover SECONDS after the sound starts; all files
                                              show the same course
  audio_check.py notes APART FILE.wav same|moved...
                                              notes APART seconds apart, the first found by its
                                              onset: each later note's first 0.8 s compared with
                                              the first note's, frame by frame in half-octave
                                              bands: "same" within 1 dB on average, "moved" at
                                              least 3 dB away
"""
import cmath
import math
import struct
import sys

SILENCE = 0.01
QUIET = 1e-4
LOW, HIGH = 440.0, 880.0
WINDOW, HOP = 0.2, 0.1          # seconds
CROSSOVER_TOLERANCE = 0.2       # seconds
SAME_COURSE_TOLERANCE = 0.05    # share of the high tone, between files
NOTE_SPAN = 0.8                 # seconds of each note compared
FRAME = 2048                    # samples per spectrum frame (a power of two)
BAND_EDGES = [100.0 * 2 ** (k / 2) for k in range(13)]   # half-octave bands, 100 Hz to 6.4 kHz
BAND_FLOOR = -60.0              # dB: quieter bands count as this
SAME_SOUND, MOVED_SOUND = 1.0, 3.0   # dB, mean band difference


def read_wav(path):
    """First channel of a RIFF/RF64 WAV (PCM 16/24/32 or float 32) as floats, and the rate."""
    b = open(path, 'rb').read()
    if b[:4] not in (b'RIFF', b'RF64') or b[8:12] != b'WAVE':
        raise ValueError('%s is no WAV file' % path)
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(b):
        cid, size = b[pos:pos + 4], struct.unpack('<I', b[pos + 4:pos + 8])[0]
        if cid == b'data' and size == 0xFFFFFFFF:
            size = len(b) - pos - 8
        if cid == b'fmt ':
            fmt = b[pos + 8:pos + 8 + size]
        elif cid == b'data':
            data = b[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    tag, channels, rate = struct.unpack('<HHI', fmt[:8])
    bits = struct.unpack('<H', fmt[14:16])[0]
    if tag == 0xFFFE:
        tag = struct.unpack('<H', fmt[24:26])[0]
    width = bits // 8
    frames = len(data) // (width * channels)
    step = width * channels
    if tag == 3:
        out = [struct.unpack_from('<f', data, i * step)[0] for i in range(frames)]
    elif width == 2:
        out = [struct.unpack_from('<h', data, i * step)[0] / 32768.0 for i in range(frames)]
    elif width == 3:
        out = [int.from_bytes(data[i * step:i * step + 3], 'little', signed=True) / 8388608.0 for i in range(frames)]
    else:
        out = [struct.unpack_from('<i', data, i * step)[0] / 2147483648.0 for i in range(frames)]
    return out, rate


def tone_power(samples, rate, freq):
    """Goertzel power of one frequency."""
    coeff = 2.0 * math.cos(2.0 * math.pi * freq / rate)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coeff * s1 - s2, s1
    return s1 * s1 + s2 * s2 - coeff * s1 * s2


def high_share_course(samples, rate):
    """[(window centre in s, share of the 880 Hz tone)]. Each tone's power is taken relative to its
    own loudest window, so sounds of different levels cross over at half the morph."""
    n, hop = int(WINDOW * rate), int(HOP * rate)
    starts = range(0, len(samples) - n + 1, hop)
    low = [tone_power(samples[s:s + n], rate, LOW) for s in starts]
    high = [tone_power(samples[s:s + n], rate, HIGH) for s in starts]
    top_low, top_high = max(low, default=0.0) or 1.0, max(high, default=0.0) or 1.0
    course = []
    for s, lo, hi in zip(starts, low, high):
        lo, hi = lo / top_low, hi / top_high
        course.append(((s + n / 2) / rate, hi / (lo + hi) if lo + hi > 1e-6 else float('nan')))
    return course


def check_peaks(paths, accept):
    ok = True
    for p in paths:
        samples, rate = read_wav(p)
        peak = max((abs(x) for x in samples), default=0.0)
        print('  %s: %.2f s, peak %.5f' % (p.rsplit('/', 1)[-1], len(samples) / rate, peak))
        ok &= accept(peak) and len(samples) > 0
    return ok


def onset(samples, rate):
    """Seconds to the first sample above -60 dB (0 for silence)."""
    return next((i for i, x in enumerate(samples) if abs(x) > 1e-3), 0) / rate


def crossover_time(course):
    """Where the 880 Hz share first reaches one half, between the two windows around it."""
    for (t0, s0), (t1, s1) in zip(course, course[1:]):
        if s0 < 0.5 <= s1:
            return t0 + (t1 - t0) * (0.5 - s0) / (s1 - s0)
    return None


def check_morph(crossover, paths):
    ok, courses = True, []
    for p in paths:
        samples, rate = read_wav(p)
        peak = max((abs(x) for x in samples), default=0.0)
        start = onset(samples, rate)
        course = [(t - start, s) for t, s in high_share_course(samples, rate)]
        courses.append(course)
        shares = [s for _, s in course]
        cross = crossover_time(course)
        early = [s for t, s in course if 0.2 <= t <= 0.6]
        late = [s for t, s in course if crossover * 2 + 0.4 <= t]
        print('  %s: onset %.2f s, peak %.4f, 880 Hz share every 0.5 s %s, crossover %s s' % (
            p.rsplit('/', 1)[-1], start, peak, ' '.join('%.2f' % s for s in shares[::5]),
            'none' if cross is None else '%.2f' % cross))
        if peak <= SILENCE:
            print('  silent'); ok = False; continue
        if not early or max(early) > 0.2:
            print('  the start is not the first sound'); ok = False
        if not late or min(late) < 0.8:
            print('  the end is not the second sound'); ok = False
        if cross is None or abs(cross - crossover) > CROSSOVER_TOLERANCE:
            print('  crossover not at %.2f s' % crossover); ok = False
    for other in courses[1:]:
        diff = max((abs(a[1] - b[1]) for a, b in zip(courses[0], other)
                    if not (math.isnan(a[1]) or math.isnan(b[1]))), default=1.0)
        if diff > SAME_COURSE_TOLERANCE:
            print('  the renders differ (largest share difference %.3f)' % diff); ok = False
    return ok


def fft(x):
    """Radix-2 transform of a list whose length is a power of two."""
    n = len(x)
    if n == 1:
        return x
    even, odd = fft(x[0::2]), fft(x[1::2])
    turned = [cmath.exp(-2j * math.pi * k / n) * odd[k] for k in range(n // 2)]
    return [e + t for e, t in zip(even, turned)] + [e - t for e, t in zip(even, turned)]


def band_frames(samples, rate):
    """Per frame (Hann window, no overlap), the energy of each half-octave band in dB."""
    window = [0.5 - 0.5 * math.cos(2.0 * math.pi * i / FRAME) for i in range(FRAME)]
    bins = [[k for k in range(FRAME // 2) if lo <= k * rate / FRAME < hi]
            for lo, hi in zip(BAND_EDGES, BAND_EDGES[1:])]
    frames = []
    for s in range(0, len(samples) - FRAME + 1, FRAME):
        power = [abs(v) ** 2 for v in fft([samples[s + i] * window[i] for i in range(FRAME)])]
        frames.append([max(BAND_FLOOR, 10.0 * math.log10(sum(power[k] for k in b) + 1e-12)) for b in bins])
    return frames


def band_difference(a, b):
    """Mean absolute difference in dB between two runs of band frames."""
    pairs = [(p, q) for fa, fb in zip(a, b) for p, q in zip(fa, fb)]
    return sum(abs(p - q) for p, q in pairs) / len(pairs) if pairs else float('inf')


def check_notes(apart, path, expected):
    samples, rate = read_wav(path)
    first = next((i for i, x in enumerate(samples) if abs(x) > 1e-3), None)
    if first is None:
        print('  %s: silent' % path.rsplit('/', 1)[-1]); return False
    span, step = int(NOTE_SPAN * rate), int(round(apart * rate))
    notes = [band_frames(samples[first + k * step:first + k * step + span], rate)
             for k in range(len(expected) + 1)]
    ok = True
    for k, want in enumerate(expected, 1):
        diff = band_difference(notes[0], notes[k])
        good = len(notes[0]) == len(notes[k]) == span // FRAME and (diff <= SAME_SOUND if want == 'same' else diff >= MOVED_SOUND)
        print('  note %d against note 1: %.2f dB apart (%s expected)%s' % (k + 1, diff, want, '' if good else ' FAIL'))
        ok &= good
    return ok


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'loud':
        sys.exit(0 if check_peaks(sys.argv[2:], lambda peak: peak > SILENCE) else 1)
    if len(sys.argv) >= 3 and sys.argv[1] == 'quiet':
        sys.exit(0 if check_peaks(sys.argv[2:], lambda peak: peak < QUIET) else 1)
    if len(sys.argv) >= 4 and sys.argv[1] == 'morph':
        sys.exit(0 if check_morph(float(sys.argv[2]), sys.argv[3:]) else 1)
    if (len(sys.argv) >= 5 and sys.argv[1] == 'notes' and
            all(w in ('same', 'moved') for w in sys.argv[4:])):
        sys.exit(0 if check_notes(float(sys.argv[2]), sys.argv[3], sys.argv[4:]) else 1)
    sys.exit(__doc__)
