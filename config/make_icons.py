#!/usr/bin/env python3
"""Draws the program's emblem (a white V on a black square) and writes every icon file.

Outputs, next to this script:
  icons/window-icon.rgba   32x32 RGBA pixels, rows from the top (the compiled-in window icon)
  icons/32x32.png, icons/128x128.png, icons/128x128@2x.png
  icons/icon.ico           PNG entries of 16, 32, 48 and 256 pixels
  icons/icon.icns          PNG entries of 32, 128, 256 pixels and 128@2x

Run it again after changing the emblem; it needs nothing beyond the Python standard library.
"""
import math
import pathlib
import struct
import zlib

HERE = pathlib.Path(__file__).resolve().parent
ICONS = HERE / "icons"

# The emblem on a 32-unit square: two strokes meeting at the bottom, about 16 units across.
STROKES = [((9.0, 8.5), (16.0, 23.5)), ((23.0, 8.5), (16.0, 23.5))]
HALF_WIDTH = 1.75
SAMPLES = 8  # per axis, per pixel


def _distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def _inside(x, y):
    return any(_distance(x, y, a, b) <= HALF_WIDTH for a, b in STROKES)


def draw(size):
    """RGBA bytes of the emblem at size x size: opaque, grey where the edge is smoothed."""
    scale = 32.0 / size
    out = bytearray()
    for row in range(size):
        for col in range(size):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (col + (sx + 0.5) / SAMPLES) * scale
                    y = (row + (sy + 0.5) / SAMPLES) * scale
                    hits += _inside(x, y)
            level = round(255 * hits / (SAMPLES * SAMPLES))
            out += bytes((level, level, level, 255))
    return bytes(out)


def png(size):
    pixels = draw(size)
    raw = b"".join(b"\x00" + pixels[r * size * 4:(r + 1) * size * 4] for r in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    ICONS.mkdir(exist_ok=True)
    (ICONS / "window-icon.rgba").write_bytes(draw(32))
    (ICONS / "32x32.png").write_bytes(png(32))
    (ICONS / "128x128.png").write_bytes(png(128))
    (ICONS / "128x128@2x.png").write_bytes(png(256))
    (ICONS / "icon.ico").write_bytes(ico([16, 32, 48, 256]))
    (ICONS / "icon.icns").write_bytes(
        icns([(b"icp5", png(32)), (b"ic07", png(128)), (b"ic08", png(256)), (b"ic13", png(256))]))


if __name__ == "__main__":
    main()
