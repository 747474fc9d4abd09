#!/usr/bin/env python3
"""Draws the pictures of tunerdesk's tuner tree into client/resources/tree.

Run it from the repository's top folder after changing a picture; the PNG
files it writes are kept in the repository (the build only packs them):

    python3 scripts/draw_tree_images.py

Pictures (16 x 16, transparent background):
  tuner_<state>.png           a tuner in that state (free, booked, prepared,
                              running, unreachable): a receiver with a
                              status lamp in the state's colour
  tuner_<state>_selected.png  the same, lit: the lamp glows and the display
                              shines, for a selected node
  family_root.png             the root of a tuner family: a rack of receivers
  blocked_overlay.png         a padlock in the lower left corner, drawn over
                              the picture of a blocked tuner

Only the standard library is used: shapes are sampled 4 x 4 times per pixel
and written as RGBA PNG files.
"""
import math
import os
import struct
import zlib

SIZE = 16
SAMPLES = 4
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "client", "resources", "tree")

STATES = [
    ("free", (47, 179, 68)),
    ("booked", (47, 127, 224)),
    ("prepared", (240, 160, 32)),
    ("running", (224, 48, 48)),
    ("unreachable", (150, 150, 150)),
]


def rgb(hex_text):
    return tuple(int(hex_text[i:i + 2], 16) for i in (0, 2, 4))


# ---- shapes: each answers whether a point (x, y) lies inside ----

def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in, upper_only=False):
    def inside(x, y):
        d = (x - cx) ** 2 + (y - cy) ** 2
        return r_in * r_in <= d <= r_out * r_out and (not upper_only or y <= cy)
    return inside


# ---- canvas ----

class Canvas:
    def __init__(self):
        self.px = [[(0.0, 0.0, 0.0, 0.0) for _ in range(SIZE)] for _ in range(SIZE)]

    def fill(self, shape, colour, alpha=1.0):
        """Paints the shape with its sampled coverage over what is there."""
        for py in range(SIZE):
            for px in range(SIZE):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if shape(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                            hits += 1
                if hits:
                    self.blend(px, py, colour, alpha * hits / (SAMPLES * SAMPLES))

    def blend(self, x, y, colour, a):
        r, g, b, da = self.px[y][x]
        out_a = a + da * (1 - a)
        if out_a <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out_a
        self.px[y][x] = (mix(colour[0], r), mix(colour[1], g), mix(colour[2], b), out_a)

    def save(self, name):
        rows = b""
        for row in self.px:
            rows += b"\x00" + b"".join(
                struct.pack("BBBB", round(r), round(g), round(b), round(a * 255)) for r, g, b, a in row)
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(png)


# ---- pictures ----

def tuner(lamp, selected, reachable):
    c = Canvas()
    body = rgb("3c4650") if reachable else rgb("8a8f94")
    frame = rgb("1e252b") if reachable else rgb("6b7075")
    c.fill(rounded_rect(0.5, 3.5, 15.5, 13.5, 1.6), frame)
    c.fill(rounded_rect(1.5, 4.5, 14.5, 12.5, 1.0), body)
    display = rgb("fff2a0") if selected else (rgb("9fd3ff") if reachable else rgb("c8cdd2"))
    c.fill(rect(2.5, 6.0, 8.5, 9.5), display)
    c.fill(rect(2.5, 10.5, 8.5, 11.2), rgb("7d8790"))  # a row of keys
    if selected:
        c.fill(circle(11.8, 8.5, 3.4), (255, 255, 255), 0.85)
    c.fill(circle(11.8, 8.5, 2.4), rgb("111111"))
    c.fill(circle(11.8, 8.5, 1.9), lamp)
    c.fill(circle(11.2, 7.9, 0.7), (255, 255, 255), 0.7)  # the lamp's shine
    return c


def family_root():
    c = Canvas()
    c.fill(rounded_rect(1.5, 0.5, 14.5, 15.5, 1.2), rgb("2a2f35"))
    for top in (2.0, 6.5, 11.0):
        c.fill(rect(2.8, top, 13.2, top + 3.0), rgb("6f7a85"))
        c.fill(rect(4.0, top + 0.9, 8.5, top + 2.1), rgb("9fd3ff"))
        c.fill(circle(11.3, top + 1.5, 0.9), rgb("2fb344"))
    return c


def blocked_overlay():
    c = Canvas()
    c.fill(ring(4.0, 9.6, 3.1, 1.7, upper_only=True), rgb("3a3a3a"))
    c.fill(rect(0.9, 9.3, 2.3, 10.6), rgb("3a3a3a"))
    c.fill(rect(5.7, 9.3, 7.1, 10.6), rgb("3a3a3a"))
    c.fill(rounded_rect(0.0, 9.5, 8.0, 16.0, 1.0), rgb("3a3a3a"))
    c.fill(rounded_rect(1.0, 10.5, 7.0, 15.0, 0.6), rgb("e8b923"))
    c.fill(rect(3.5, 11.8, 4.5, 13.8), rgb("3a3a3a"))  # the keyhole
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    for number, (name, lamp) in enumerate(STATES):
        reachable = number != 4
        tuner(lamp, False, reachable).save(f"tuner_{name}.png")
        tuner(lamp, True, reachable).save(f"tuner_{name}_selected.png")
    family_root().save("family_root.png")
    blocked_overlay().save("blocked_overlay.png")


if __name__ == "__main__":
    main()
