"""Reads the PNG files that window_shot writes (8-bit RGB, filter 0 on every row) and compares
colours; enough for the window tests and the benchmark, with no imaging library."""
import struct
import zlib


class Shot:
    def __init__(self, path):
        with open(path, 'rb') as f:
            data = f.read()
        pos, idat = 8, b''
        while pos < len(data):
            length, kind = struct.unpack('>I4s', data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            if kind == b'IHDR':
                self.width, self.height = struct.unpack('>II', body[:8])
            elif kind == b'IDAT':
                idat += body
            pos += 12 + length
        self.raw = zlib.decompress(idat)
        self.stride = self.width * 3 + 1

    def pixel(self, x, y):
        i = y * self.stride + 1 + x * 3
        return tuple(self.raw[i:i + 3])

    def count(self, box, colour, tolerance=24):
        """How many pixels inside box (x0, y0, x1, y1) are near colour."""
        x0, y0, x1, y1 = box
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if near(self.pixel(x, y), colour, tolerance))


def near(a, b, tolerance=24):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))
