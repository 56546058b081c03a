#!/usr/bin/env python3
"""Renders the maker's wordmark, assets/brand-mark.png: "PALVEN" in heavy geometric capitals, a light neutral
colour on a transparent background, 394 x 96 pixels (RGBA, straight alpha).

Re-run from the repository root after changing the drawing:

    python3 assets/make_brand_mark.py

Python 3 and its standard library only (zlib and struct write the PNG). The output is the same on every run.

The letters are built from rectangles, polygons and ring segments in pixel units and sampled 6 x 6 times per
pixel, so every edge is anti-aliased. The strokes are heavy on purpose: the views draw the mark 11 to 16 px
high, about a sixth of this size, where thin strokes would fade into the header.
"""

import math
import os
import struct
import zlib

WIDTH, HEIGHT = 394, 96
COLOUR = (0xE4, 0xE8, 0xED)  # a light neutral that sits on the near-black header beside either accent
SAMPLES = 6                  # per axis and pixel

TOP, BOTTOM = 18.0, 78.0     # cap height 60 px
STROKE = 13.0                # vertical stems and bars
GAP = 15.0                   # between letters


# --- shapes: each is a function (x, y) -> bool ----------------------------------------------------------------

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(points):
    """Even-odd point-in-polygon test."""
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def ring(cx, cy, outer, inner, keep):
    """The annulus between two radii, where keep(x, y) also holds."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return inner <= d < outer and keep(x, y)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


# --- letters: each takes its left edge and returns (shape, width) ----------------------------------------------

def letter_p(x):
    bowl_bottom = TOP + 36.0
    radius = (bowl_bottom - TOP) / 2.0
    straight = x + 24.0
    shape = union(
        rect(x, TOP, x + STROKE, BOTTOM),
        rect(x, TOP, straight, TOP + STROKE),
        rect(x, bowl_bottom - STROKE, straight, bowl_bottom),
        ring(straight, TOP + radius, radius, radius - STROKE, lambda px, py: px >= straight),
    )
    return shape, 24.0 + radius


def slanted_pair(x, width, apex_at_top):
    """The two legs of an A (apex at the top) or a V (apex at the bottom), as one shape with its counter."""
    mid = x + width / 2.0
    half_apex = 7.0
    leg = STROKE * 1.18  # horizontal thickness of a slanted leg, so it looks as heavy as a stem
    wide_y, narrow_y = (BOTTOM, TOP) if apex_at_top else (TOP, BOTTOM)
    outer = polygon([(x, wide_y), (x + width, wide_y), (mid + half_apex, narrow_y), (mid - half_apex, narrow_y)])

    # Inner edges run parallel to the outer ones, one leg's thickness inward; they meet on the centre line.
    run = (mid - half_apex) - x             # horizontal travel of an outer edge over the cap height
    span = BOTTOM - TOP
    meet = span * (mid - x - leg) / run     # distance from the wide side where the inner edges meet
    meet_y = wide_y - meet if apex_at_top else wide_y + meet
    counter = polygon([(x + leg, wide_y), (x + width - leg, wide_y), (mid, meet_y)])
    return outer, counter


def letter_a(x):
    width = 60.0
    outer, counter = slanted_pair(x, width, apex_at_top=True)
    bar_top = TOP + 38.0
    crossbar = rect(x, bar_top, x + width, bar_top + STROKE * 0.85)
    return minus(outer, minus(counter, crossbar)), width


def letter_v(x):
    width = 60.0
    outer, counter = slanted_pair(x, width, apex_at_top=False)
    return minus(outer, counter), width


def letter_l(x):
    width = 40.0
    return union(rect(x, TOP, x + STROKE, BOTTOM), rect(x, BOTTOM - STROKE, x + width, BOTTOM)), width


def letter_e(x):
    width = 40.0
    middle = (TOP + BOTTOM) / 2.0
    shape = union(
        rect(x, TOP, x + STROKE, BOTTOM),
        rect(x, TOP, x + width, TOP + STROKE),
        rect(x, middle - STROKE / 2.0, x + width - 5.0, middle + STROKE / 2.0),
        rect(x, BOTTOM - STROKE, x + width, BOTTOM),
    )
    return shape, width


def letter_n(x):
    width = 50.0
    diagonal = STROKE * 1.25
    shape = union(
        rect(x, TOP, x + STROKE, BOTTOM),
        rect(x + width - STROKE, TOP, x + width, BOTTOM),
        polygon([(x, TOP), (x + diagonal, TOP), (x + width, BOTTOM), (x + width - diagonal, BOTTOM)]),
    )
    return shape, width


def wordmark():
    letters = [letter_p, letter_a, letter_l, letter_v, letter_e, letter_n]
    total = sum(make(0.0)[1] for make in letters) + GAP * (len(letters) - 1)
    x = (WIDTH - total) / 2.0
    shapes = []
    for make in letters:
        shape, width = make(x)
        shapes.append((shape, x, x + width))
        x += width + GAP
    return shapes


def render():
    shapes = wordmark()
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    rows = []
    for py in range(HEIGHT):
        row = bytearray([0])  # PNG filter type 0 (none)
        for px in range(WIDTH):
            near = [s for s, x0, x1 in shapes if x0 - 1.0 <= px <= x1 + 1.0]
            hits = 0
            if near:
                for oy in offsets:
                    for ox in offsets:
                        if any(s(px + ox, py + oy) for s in near):
                            hits += 1
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes((*COLOUR, alpha)) if alpha else bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(width, height, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)  # 8 bits, RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "brand-mark.png")
    with open(target, "wb") as out:
        out.write(png(WIDTH, HEIGHT, render()))
    print("wrote", target)
