#!/usr/bin/env python3
"""Draws Tonlark's icon (tonlark.ico, 32x32, 16 colours) and about picture (about.bmp,
280x265, 8 bits per pixel, 256-entry colour table) into res/. Standard library only;
the output is the same on every run."""

import math
import os
import struct

RES_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The sixteen colours of the standard VGA palette.
VGA16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GREY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)

FONT = {  # 5x7 capitals for the title
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
}


def in_ellipse(x, y, cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def in_triangle(x, y, a, b, c):
    def side(p, q):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def on_arc(x, y, cx, cy, radius, width, half_angle_deg):
    dx, dy = x - cx, y - cy
    if dx <= 0:
        return False
    if abs(math.hypot(dx, dy) - radius) > width / 2:
        return False
    return abs(math.degrees(math.atan2(dy, dx))) <= half_angle_deg


def near_segment(x, y, a, b, half_width):
    ax, ay = a
    bx, by = b
    t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) / ((bx - ax) ** 2 + (by - ay) ** 2)))
    return math.hypot(x - (ax + t * (bx - ax)), y - (ay + t * (by - ay))) <= half_width


def lark(x, y, s, ox, oy):
    """The part of a singing lark at (x, y): scale s, body centre (ox, oy). None when outside."""
    px, py = (x - ox) / s, (y - oy) / s
    if in_ellipse(px, py, 1.2, -1.15, 0.1, 0.1):
        return "eye"
    if in_triangle(px, py, (1.45, -1.2), (2.25, -1.55), (1.45, -0.95)):
        return "beak"
    if in_ellipse(px, py, 1.1, -1.05, 0.45, 0.42):
        return "head"
    if in_triangle(px, py, (1.0, -1.5), (1.2, -1.85), (1.35, -1.45)):
        return "crest"
    if in_ellipse(px, py, -0.15, 0.0, 0.95, 0.5, -0.35):
        return "wing"
    if in_triangle(px, py, (-0.9, 0.15), (-1.9, 0.05), (-1.75, 0.55)):
        return "tail"
    if in_ellipse(px, py, 0.2, -0.1, 1.15, 0.7, -0.3):
        return "breast" if py > 0.05 and px > 0.1 else "body"
    return None


def write_bmp8(path, width, height, palette, rows):
    stride = (width + 3) & ~3
    pixels = b"".join(bytes(row) + b"\0" * (stride - width) for row in reversed(rows))
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + colours + pixels)


def write_ico4(path, size, palette, rows, opaque):
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = b""
    mask = b""
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x in range(size):
            index = rows[y][x] if opaque[y][x] else 0
            row[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if not opaque[y][x]:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += bytes(row)
        mask += bytes(bits)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + colours + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


def make_icon():
    size = 32
    rows = [[0] * size for _ in range(size)]
    opaque = [[False] * size for _ in range(size)]
    colour_of = {"eye": BLACK, "beak": GREY, "head": OLIVE, "crest": MAROON, "wing": MAROON,
                 "tail": MAROON, "body": OLIVE, "breast": SILVER}
    for y in range(size):
        for x in range(size):
            cx, cy = x + 0.5, y + 0.5
            colour = None
            part = lark(cx, cy, 6.0, 11.0, 20.0)
            if part:
                colour = colour_of[part]
            elif any(on_arc(cx, cy, 24.0, 10.7, r, 1.5, 55) for r in (3.2, 6.2)):
                colour = YELLOW
            elif 4 <= x <= 21 and y == 26:
                colour = GREEN  # the stem it sings from
            if colour is not None:
                rows[y][x] = colour
                opaque[y][x] = True
    write_ico4(os.path.join(RES_DIR, "tonlark.ico"), size, VGA16, rows, opaque)


def make_about():
    width, height = 280, 265
    palette = [(0, 0, 0)] * 256
    # 0..95: the morning sky, deep blue at the top to pale gold at the horizon.
    for i in range(96):
        t = i / 95
        palette[i] = (int(40 + 215 * t), int(70 + 160 * t), int(150 + 40 * t))
    # 96..127: meadow greens.
    for i in range(32):
        t = i / 31
        palette[96 + i] = (int(60 + 50 * t), int(120 + 70 * t), int(40 + 30 * t))
    named = {
        "sun": (255, 236, 150), "eye": (20, 15, 10), "beak": (190, 150, 80), "head": (140, 100, 60),
        "crest": (110, 75, 45), "wing": (95, 65, 40), "tail": (105, 72, 44), "body": (150, 110, 70),
        "breast": (230, 210, 170), "streak": (90, 60, 35), "wave": (250, 200, 40),
        "wave2": (255, 240, 120), "note": (60, 40, 110), "title": (30, 30, 90), "stem": (70, 110, 40),
        "shadow": (200, 170, 90),
    }
    index_of = {}
    for n, name in enumerate(named):
        index_of[name] = 128 + n
        palette[128 + n] = named[name]
    # The rest of the table: a greyscale ramp.
    for i in range(128 + len(named), 256):
        g = int((i - 128 - len(named)) * 255 / (255 - 128 - len(named)))
        palette[i] = (g, g, g)

    title = "TONLARK"
    scale = 4
    title_width = (len(title) * 6 - 1) * scale
    title_x, title_y = (width - title_width) // 2, 226
    notes = [(250, 40), (246, 112)]

    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            cx, cy = x + 0.5, y + 0.5
            horizon = 188 + 10 * math.sin(x / 37.0) + 5 * math.sin(x / 13.0 + 1)
            if cy > horizon:
                shade = min(31, int((cy - horizon) / 2.5))
                colour = 96 + 31 - shade
            else:
                colour = min(95, int(cy / 190 * 95))
            if math.hypot(cx - 46, cy - 52) < 24:
                colour = index_of["sun"]
            for r, name in ((16, "wave"), (30, "wave2"), (44, "wave")):
                if on_arc(cx, cy, 194, 80, r, 5, 42):
                    colour = index_of[name]
            for nx, ny in notes:
                if (in_ellipse(cx, cy, nx, ny, 6, 4.5, -0.4) or (nx + 4 <= cx <= nx + 6.5 and ny - 26 <= cy <= ny)
                        or in_triangle(cx, cy, (nx + 4, ny - 26), (nx + 16, ny - 16), (nx + 4, ny - 20))):
                    colour = index_of["note"]
            if near_segment(cx, cy, (62, 160), (176, 156), 2.0) or near_segment(cx, cy, (150, 157), (158, 200), 2.0):
                colour = index_of["stem"]
            part = lark(cx, cy, 38, 112, 132)
            if part:
                colour = index_of[part]
                if part in ("body", "head") and (int(cx * 0.9 + cy * 0.4) % 9 == 0):
                    colour = index_of["streak"]
            gx, gy = int((cx - title_x) // scale), int((cy - title_y) // scale)
            if 0 <= gy < 7 and 0 <= gx < len(title) * 6 and gx % 6 < 5 and cx >= title_x:
                if FONT[title[gx // 6]][gy][gx % 6] == "#":
                    colour = index_of["title"]
            row.append(colour)
        rows.append(row)
    write_bmp8(os.path.join(RES_DIR, "about.bmp"), width, height, palette, rows)


if __name__ == "__main__":
    make_icon()
    make_about()
