#!/usr/bin/env python3
"""Renders the program's icon (packaging/qelvo-grouper.svg) into a Windows .ico.

    make_icon.py ICON.svg OUT.ico

The icon is rounded rectangles only, filled with flat colours, so it is drawn here rather
than through an SVG library that Debian would have to provide for the cross build. Each
size is drawn at 8x8 samples a pixel (fewer for the large ones); each image is a PNG inside the .ico, as Windows
Vista and later read them. Any other SVG element is refused, so that a changed icon cannot
be drawn wrong without notice.
"""
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
NS = "{http://www.w3.org/2000/svg}"


def rectangles(svg_path):
    root = ET.parse(svg_path).getroot()
    view = [float(v) for v in root.get("viewBox", "").split()]
    if len(view) != 4 or view[0] != 0 or view[1] != 0:
        sys.exit(f"make_icon: {svg_path}: needs a viewBox from 0 0")
    found = []

    def walk(element, fill):
        fill = element.get("fill", fill)
        tag = element.tag.replace(NS, "")
        if tag == "rect":
            colour = re.fullmatch(r"#([0-9a-fA-F]{6})", fill or "")
            if not colour:
                sys.exit(f"make_icon: {svg_path}: a rect without a #rrggbb fill")
            rgb = tuple(int(colour.group(1)[i:i + 2], 16) for i in (0, 2, 4))
            x, y, w, h = (float(element.get(a)) for a in ("x", "y", "width", "height"))
            r = float(element.get("rx", element.get("ry", "0")))
            found.append((x, y, w, h, r, rgb))
        elif tag not in ("svg", "g"):
            sys.exit(f"make_icon: {svg_path}: <{tag}> is not drawn by this script")
        for child in element:
            walk(child, fill)

    walk(root, None)
    return view[2], view[3], found


def inside(px, py, rect):
    x, y, w, h, r, _ = rect
    if px < x or py < y or px > x + w or py > y + h:
        return False
    # Distance from the nearest corner's centre, where the point is in a corner's square.
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def render(width, height, rects, size):
    samples = 8 if size <= 32 else 4 if size <= 64 else 2
    rows = []
    for row in range(size):
        line = bytearray()
        for col in range(size):
            total = [0.0, 0.0, 0.0, 0.0]  # premultiplied red, green, blue; alpha
            for sy in range(samples):
                for sx in range(samples):
                    px = (col + (sx + 0.5) / samples) * width / size
                    py = (row + (sy + 0.5) / samples) * height / size
                    colour = None
                    for rect in rects:  # the last one drawn is on top
                        if inside(px, py, rect):
                            colour = rect[5]
                    if colour is not None:
                        total = [total[0] + colour[0], total[1] + colour[1], total[2] + colour[2], total[3] + 1]
            count = samples * samples
            alpha = total[3] / count
            if total[3] == 0:
                line += bytes(4)
            else:
                line += bytes(round(c / total[3]) for c in total[:3]) + bytes([round(alpha * 255)])
        rows.append(bytes(line))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py ICON.svg OUT.ico")
    width, height, rects = rectangles(sys.argv[1])
    images = [png(render(width, height, rects, size), size) for size in SIZES]
    offset = 6 + 16 * len(images)
    directory = b""
    for size, image in zip(SIZES, images):
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    data = struct.pack("<HHH", 0, 1, len(images)) + directory + b"".join(images)
    temporary = sys.argv[2] + ".partial"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, sys.argv[2])


if __name__ == "__main__":
    main()
