#!/usr/bin/env python3
"""Draws the home-screen icons of the web build (icon-192.png, icon-512.png) into FOLDER: the
shapes of icon.svg, rasterized with 3 x 3 samples a pixel. usage: tools/web/icon.py FOLDER"""
import os
import struct
import sys
import zlib

# (kind, x, y, w, h, radius, colour) in a 100 x 100 box, drawn in order (as in icon.svg).
SHAPES = [
    ("rect", 0, 0, 100, 100, 22, (0x2E, 0x7D, 0x32)),
    ("rect", 14, 42, 72, 16, 8, (0x5D, 0x6B, 0x73)),
    ("circle", 38, 50, 17, 0, 0, (0xA5, 0xE0, 0x5A)),
    ("circle", 52, 44, 11, 0, 0, (0xC6, 0xF2, 0x7F)),
    ("rect", 62, 22, 10, 56, 4, (0xC9, 0xD1, 0xD6)),
    ("circle", 67, 22, 7, 0, 0, (0xE5, 0x39, 0x35)),
]


def inside(shape, x, y):
    kind, sx, sy, w, h, r, _ = shape
    if kind == "circle":
        return (x - sx) ** 2 + (y - sy) ** 2 <= w * w
    if not (sx <= x <= sx + w and sy <= y <= sy + h):
        return False
    cx = min(max(x, sx + r), sx + w - r)
    cy = min(max(y, sy + r), sy + h - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def draw(size):
    rows = []
    n = 3
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    x = (px + (sx + 0.5) / n) * 100 / size
                    y = (py + (sy + 0.5) / n) * 100 / size
                    colour = None
                    for shape in SHAPES:
                        if inside(shape, x, y):
                            colour = shape[6]
                    if colour:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 255
            samples = n * n
            covered = acc[3] / 255
            if covered:
                row += bytes([round(acc[0] / covered), round(acc[1] / covered), round(acc[2] / covered), round(acc[3] / samples)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    folder = sys.argv[1]
    for size in (192, 512):
        path = os.path.join(folder, f"icon-{size}.png")
        if os.path.exists(path) and os.path.getmtime(path) >= os.path.getmtime(__file__):
            continue
        with open(path, "wb") as f:
            f.write(draw(size))


if __name__ == "__main__":
    main()
