#!/usr/bin/env python3
"""Compares two renders sample by sample (32-bit float WAV, same length and channels) and
prints the largest and the RMS difference; fails when the largest exceeds the tolerance.
usage: compare_renders.py REFERENCE.wav OTHER.wav TOLERANCE"""
import array
import math
import struct
import sys


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        body = data[at + 8:at + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            samples = array.array("f")
            samples.frombytes(body[:len(body) // 4 * 4])
        at += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] != 3 or fmt[3] != 32:
        raise SystemExit(f"{path}: not a 32-bit float WAV")
    return fmt, samples


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    (fmt_a, a), (fmt_b, b) = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    tolerance = float(sys.argv[3])
    if fmt_a != fmt_b or len(a) != len(b):
        print(f"renders differ in form: {fmt_a} {len(a)} samples, {fmt_b} {len(b)} samples")
        return 1
    largest, at, squares, peak = 0.0, 0, 0.0, 0.0
    for i, (x, y) in enumerate(zip(a, b)):
        d = abs(x - y)
        squares += d * d
        peak = max(peak, abs(x))
        if d > largest:
            largest, at = d, i
    rms = math.sqrt(squares / max(len(a), 1))
    channels, rate = fmt_a[1], fmt_a[2]
    print(f"{len(a) // channels} frames x {channels} channels at {rate} Hz, reference peak {peak:.4f}")
    print(f"largest difference {largest:.3e} (frame {at // channels}), RMS difference {rms:.3e}, tolerance {tolerance:.1e}")
    if peak < 0.01:
        print("the reference render is silent")
        return 1
    return 0 if largest <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main())
