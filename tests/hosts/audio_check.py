#!/usr/bin/env python3
"""Checks on rendered audio for the host tests (standard library only).

usage:
  audio_check.py loud FILE.wav...             every file peaks above 0.01
  audio_check.py quiet FILE.wav...            every file stays below 0.0001
  audio_check.py morph SECONDS FILE.wav...    each file moves from 440 Hz to 880 Hz with the
                                              crossover SECONDS after the sound starts; all files
                                              show the same course
"""
import math
import struct
import sys

SILENCE = 0.01
QUIET = 1e-4
LOW, HIGH = 440.0, 880.0
WINDOW, HOP = 0.2, 0.1          # seconds
CROSSOVER_TOLERANCE = 0.2       # seconds
SAME_COURSE_TOLERANCE = 0.05    # share of the high tone, between files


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


if __name__ == '__main__':
    if len(sys.argv) >= 3 and sys.argv[1] == 'loud':
        sys.exit(0 if check_peaks(sys.argv[2:], lambda peak: peak > SILENCE) else 1)
    if len(sys.argv) >= 3 and sys.argv[1] == 'quiet':
        sys.exit(0 if check_peaks(sys.argv[2:], lambda peak: peak < QUIET) else 1)
    if len(sys.argv) >= 4 and sys.argv[1] == 'morph':
        sys.exit(0 if check_morph(float(sys.argv[2]), sys.argv[3:]) else 1)
    sys.exit(__doc__)
