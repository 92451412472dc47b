#!/usr/bin/env python3
"""Draws the windows' icons as 16-colour XPM files: a disc with a note.

Run from this folder; it rewrites form1.xpm, form2-32.xpm and form2-16.xpm,
and the main window's picture at the desktop's icon sizes as PNG files in
hicolor/ (the 32-pixel one is form1.xpm pixel for pixel).
"""
import math
import os
import struct
import zlib

# One character per colour, at most 16 colours in each picture.
PALETTE = {
    ' ': 'None',
    'k': '#000000',
    'w': '#FFFFFF',
    'd': '#808080',
    'l': '#C0C0C0',
    'b': '#000080',
    'c': '#00FFFF',
    'y': '#FFFF00',
    'o': '#FF8000',
    'm': '#800080',
    'r': '#FF0000',
}


def disc(size, rim, face, shine, hole_ring, with_hole=True):
    """A disc filling the picture, with a hole, a ring round it and a shine."""
    grid = [[' '] * size for _ in range(size)]
    centre = (size - 1) / 2.0
    outer = size / 2.0 - 0.5
    hole = size / 10.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - centre, y - centre)
            angle = math.degrees(math.atan2(centre - y, x - centre)) % 360
            if r > outer:
                continue
            if r > outer - max(1, size // 32):
                grid[y][x] = rim
            elif with_hole and r <= hole:
                grid[y][x] = ' '
            elif with_hole and r <= hole + max(1.0, size / 16.0):
                grid[y][x] = hole_ring
            elif 110 <= angle <= 150 and r > outer * 0.45:
                grid[y][x] = shine
            else:
                grid[y][x] = face
    return grid


def note(grid, ink, scale):
    """An eighth note across the disc: a tilted head, a stem and a flag."""
    size = len(grid)
    s = scale
    head_x, head_y = 12.5 * s, 23.5 * s - (0.5 if s < 1 else 0)
    for y in range(size):
        for x in range(size):
            dx, dy = x - head_x, y - head_y
            u = (dx * 0.9 + dy * 0.45) / (4.6 * s)
            v = (-dx * 0.45 + dy * 0.9) / (3.2 * s)
            if u * u + v * v <= 1.0:
                grid[y][x] = ink
    thick = max(1, int(round(2 * s)))
    stem_x = int(round(head_x + 4 * s))
    top = int(round(4 * s))
    for y in range(top, int(round(head_y))):
        for w in range(thick):
            grid[y][stem_x - w] = ink
    # The flag: a thick stroke from the stem's top down to the right.
    for i in range(int(round(10 * s))):
        x = stem_x + 1 + (i * 2) // 3
        for t in range(thick + 1):
            y = top + i + t
            if x < size and y < size:
                grid[y][x] = ink
    return grid


def write(name, grid):
    used = sorted({c for row in grid for c in row})
    assert len(used) <= 16, name
    size = len(grid)
    lines = ['/* XPM */', 'static const char *const %s[] = {' % name.replace('-', '_').split('.')[0],
             '"%d %d %d 1",' % (size, size, len(used))]
    lines += ['"%s c %s",' % (c, PALETTE[c]) for c in used]
    lines += ['"%s",' % ''.join(row) for row in grid]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(name, 'w', encoding='ascii') as out:
        out.write('\n'.join(lines) + '\n')


def write_png(name, grid):
    """An RGBA PNG of the picture, colours from the same palette."""
    def rgba(c):
        colour = PALETTE[c]
        if colour == 'None':
            return b'\0\0\0\0'
        return bytes.fromhex(colour[1:]) + b'\xff'
    size = len(grid)
    raw = b''.join(b'\0' + b''.join(rgba(c) for c in row) for row in grid)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
    os.makedirs(os.path.dirname(name), exist_ok=True)
    with open(name, 'wb') as out:
        out.write(png)


def main_icon(size):
    # At 16 pixels the hole would eat the note, as in the about window's small icon.
    return note(disc(size, 'd', 'l', 'c', 'w', with_hole=size > 16), 'b', size / 32.0)


write('form1.xpm', main_icon(32))
for px in (16, 32, 48, 64, 128, 256):
    write_png('hicolor/%dx%d/main.png' % (px, px), main_icon(px))
write('form2-32.xpm', note(disc(32, 'o', 'y', 'w', 'r'), 'm', 1.0))
write('form2-16.xpm', note(disc(16, 'o', 'y', 'w', 'r', with_hole=False), 'm', 0.5))
