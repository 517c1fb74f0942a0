#!/usr/bin/env python3
"""Draws the installer's application icon: a blue rounded square with a
white "Z", at 16x16 and 32x32, 32 bits per pixel, written as an .ico file.

    python3 make_icon.py Setup.ico
"""
import struct
import sys

BLUE = (0x2A, 0x6E, 0xC8)      # body
DARK = (0x1B, 0x4A, 0x8A)      # one-pixel rim
WHITE = (0xFF, 0xFF, 0xFF)


def inside_rounded(x, y, size, radius):
    # Distance test against the four corner circles.
    for cx, cy in ((radius, radius), (size - 1 - radius, radius),
                   (radius, size - 1 - radius), (size - 1 - radius, size - 1 - radius)):
        if (x < radius and cx == radius or x > size - 1 - radius and cx != radius) and \
           (y < radius and cy == radius or y > size - 1 - radius and cy != radius):
            return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return True


def letter_z(x, y, size):
    m = size // 4          # margin around the letter
    t = max(2, size // 8)  # stroke width
    lo, hi = m, size - 1 - m
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    if y < lo + t or y > hi - t:
        return True
    # The diagonal runs from the top right to the bottom left.
    span = hi - lo
    diag_x = hi - (y - lo) * span / span
    return abs(x - diag_x) <= t * 0.7


def pixels(size):
    radius = max(2, size // 6)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if not inside_rounded(x, y, size, radius):
                row.append((0, 0, 0, 0))
                continue
            edge = not (inside_rounded(x - 1, y, size, radius) and inside_rounded(x + 1, y, size, radius)
                        and inside_rounded(x, y - 1, size, radius) and inside_rounded(x, y + 1, size, radius)) \
                or x in (0, size - 1) or y in (0, size - 1)
            colour = DARK if edge else (WHITE if letter_z(x, y, size) else BLUE)
            row.append(colour + (0xFF,))
        rows.append(row)
    return rows


def dib(size):
    rows = pixels(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def main(path):
    sizes = (16, 32)
    images = [dib(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b''.join(images)
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'Setup.ico')
