#!/usr/bin/env python3
"""Draws the application icon, a monitor bound to a green link badge, and
writes WksBind.ico: 16x16 and 32x32 images with a 256-colour palette."""
import struct
import sys

# Palette: index 0 stands behind transparent pixels.
COLOURS = [
    (0, 0, 0),        # 0 transparent
    (48, 48, 56),     # 1 frame
    (32, 96, 200),    # 2 screen
    (96, 160, 232),   # 3 screen highlight
    (160, 160, 168),  # 4 stand
    (40, 160, 64),    # 5 badge
    (255, 255, 255),  # 6 white
    (20, 100, 40),    # 7 badge rim
]


def draw(size):
    s = size / 32.0
    px = [[0] * size for _ in range(size)]

    def rect(x0, y0, x1, y1, c):
        for y in range(int(y0 * s), max(int(y1 * s), int(y0 * s) + 1)):
            for x in range(int(x0 * s), max(int(x1 * s), int(x0 * s) + 1)):
                if 0 <= x < size and 0 <= y < size:
                    px[y][x] = c

    def disc(cx, cy, r, c):
        for y in range(size):
            for x in range(size):
                if ((x + 0.5) / s - cx) ** 2 + ((y + 0.5) / s - cy) ** 2 <= r * r:
                    px[y][x] = c

    rect(1, 3, 29, 23, 1)      # monitor frame
    rect(3, 5, 27, 21, 2)      # screen
    rect(5, 7, 19, 9, 3)       # lines of text on the screen
    rect(5, 11, 15, 13, 3)
    rect(5, 15, 17, 17, 3)
    rect(12, 23, 18, 27, 4)    # neck
    rect(7, 27, 23, 29, 4)     # foot
    disc(24.5, 24.5, 7.5, 7)   # link badge
    disc(24.5, 24.5, 6.2, 5)
    rect(20, 23, 29, 26, 6)    # the bar of the link
    return px


def image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 8, 0, 0, 0, 0, 256, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in COLOURS)
    palette += b'\0' * (4 * (256 - len(COLOURS)))
    xor = b''.join(bytes(px[y]) for y in reversed(range(size)))
    row_bytes = ((size + 31) // 32) * 4
    mask = b''
    for y in reversed(range(size)):
        bits = 0
        row = bytearray(row_bytes)
        for x in range(size):
            if px[y][x] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return header + palette + xor + mask


def main(path):
    images = [image(16), image(32)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((16, 32), images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 8, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'WksBind.ico')
