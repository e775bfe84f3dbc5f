#!/usr/bin/env python3
"""Draws every course top-down into one PNG (route, gates, coins, obstacles, bay), for
reviewing designs:  tools/scenegen/map.py OUT.png"""
import math
import os
import struct
import sys

sys.dont_write_bytecode = True  # keep the tree free of __pycache__
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sg.levels import easy_levels, hard_levels  # noqa: E402
from sg.course import right_vec, heading_vec  # noqa: E402

PX = 3  # pixels per metre
TILE = 330


def png(path, w, h, pix):
    raw = b"".join(b"\x00" + bytes(pix[y * w * 3:(y + 1) * w * 3]) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


def draw(courses, out):
    cols = 6
    rows = (len(courses) + cols - 1) // cols
    W, H = cols * TILE, rows * TILE
    pix = bytearray([40, 42, 46] * W * H)

    for idx, c in enumerate(courses):
        ox, oy = (idx % cols) * TILE, (idx // cols) * TILE
        xs = [p[0] for p in c.route] + [o["x"] for o in c.obstacles]
        zs = [p[1] for p in c.route] + [o["z"] for o in c.obstacles]
        cx, cz = (min(xs) + max(xs)) / 2, (min(zs) + max(zs)) / 2

        def put(x, z, col, rad=0):
            px = int(ox + TILE / 2 + (x - cx) * PX)
            py = int(oy + TILE / 2 - (z - cz) * PX)
            for dy in range(-rad, rad + 1):
                for dx in range(-rad, rad + 1):
                    qx, qy = px + dx, py + dy
                    if ox <= qx < ox + TILE and oy <= qy < oy + TILE:
                        pix[(qy * W + qx) * 3:(qy * W + qx) * 3 + 3] = bytes(col)

        def line(a, b, col, rad=0):
            n = int(math.hypot(b[0] - a[0], b[1] - a[1]) * PX) + 1
            for i in range(n + 1):
                t = i / n
                put(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, col, rad)

        for a, b in zip(c.route, c.route[1:]):
            line(a, b, (200, 200, 200))
        for x, z, yaw in c.gates:
            rx, rz = right_vec(yaw)
            hw = c.cfg["gate_width"] / 2
            line((x - rx * hw, z - rz * hw), (x + rx * hw, z + rz * hw), (60, 220, 110), 1)
        b = c.bay
        hx, hz = heading_vec(b["mouth_yaw"])
        rx, rz = right_vec(b["mouth_yaw"])
        hw, hd = c.cfg["bay_w"] / 2, c.cfg["bay_d"] / 2
        corners = [(b["x"] + hx * sd * hd + rx * sw * hw, b["z"] + hz * sd * hd + rz * sw * hw)
                   for sd, sw in ((1, -1), (-1, -1), (-1, 1), (1, 1))]
        for p, q in zip(corners[1:], corners[2:]):
            line(p, q, (70, 130, 230), 1)
        line(corners[0], corners[1], (70, 130, 230), 1)
        line(corners[2], corners[3], (70, 130, 230), 1)
        for o in c.obstacles:
            if o["kind"] == "cone":
                put(o["x"], o["z"], (255, 120, 20), 1)
            elif o["kind"] == "barrier":
                a = math.radians(o["yaw"])
                ax, az = math.cos(a), -math.sin(a)
                line((o["x"] - ax * 1.5, o["z"] - az * 1.5), (o["x"] + ax * 1.5, o["z"] + az * 1.5),
                     (220, 50, 40), 1)
            else:
                fx, fz = heading_vec(o["yaw"])
                line((o["x"] - fx * 2.3, o["z"] - fz * 2.3), (o["x"] + fx * 2.3, o["z"] + fz * 2.3),
                     (120, 160, 200), 2)
        for x, z in c.coins:
            put(x, z, (255, 210, 40), 1)
        put(c.route[0][0], c.route[0][1], (255, 255, 255), 3)
    png(out, W, H, pix)


if __name__ == "__main__":
    draw(easy_levels() + hard_levels(), sys.argv[1] if len(sys.argv) > 1 else "levels.png")
