#!/usr/bin/python3
"""Writes the resource script of the Windows resource module FWLDRS.dll from resources/.

    scripts/resource-rc.py OUTPUT.rc SOURCE_FOLDER NAME...

Each NAME is "<type>/<id>.<ext>" as the Linux pack names its entries. Bitmaps become bitmap
resources: a .bmp as it is, a .png converted beside OUTPUT.rc (8-bit RGB or RGBA, not interlaced;
the skin painter writes RGB). Every other type becomes a resource type of that name holding the
file's bytes unchanged ("csv", "dialog"). Runs on the build machine with the standard library only.
"""
import os
import re
import struct
import sys
import zlib

NAME = re.compile(r"^([A-Za-z0-9_]+)/([0-9]{1,9})(\.[^/]*)?$")


def fail(message):
    sys.exit("resource-rc: " + message)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + ": not a PNG file")
    pos, header, idat = 8, None, []
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        fail(path + ": no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        fail(path + ": only 8-bit RGB or RGBA images without interlacing are converted")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[x] = (line[x] + best) & 0xFF
            elif kind != 0:
                fail(path + ": unknown row filter %d" % kind)
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def bmp_from_png(path):
    """A bottom-up BMP: 24 bits for RGB, 32 bits (blue, green, red, alpha) for RGBA."""
    width, height, channels, rows = read_png(path)
    pixels = bytearray()
    padding = (-width * channels) % 4
    for row in reversed(rows):
        for x in range(0, len(row), channels):
            pixels += bytes((row[x + 2], row[x + 1], row[x])) + row[x + 3:x + channels]
        pixels += b"\0" * padding
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, channels * 8, 0, len(pixels), 2835, 2835, 0, 0)
    head = b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return head + info + bytes(pixels)


def rc_string(path):
    return '"' + path.replace("\\", "/").replace('"', '""') + '"'


def main(argv):
    if len(argv) < 3:
        fail("usage: resource-rc.py OUTPUT.rc SOURCE_FOLDER NAME...")
    output, source, names = argv[0], argv[1], argv[2:]
    folder = os.path.dirname(os.path.abspath(output))
    os.makedirs(folder, exist_ok=True)
    seen, lines = set(), []
    for name in names:
        match = NAME.match(name)
        if not match:
            fail(name + ": not a <type>/<id>.<ext> name")
        kind, number, ext = match.group(1).lower(), int(match.group(2)), (match.group(3) or "").lower()
        if (kind, number) in seen:
            fail(name + ": two files name the same resource")
        seen.add((kind, number))
        path = os.path.abspath(os.path.join(source, name))
        if not os.path.isfile(path):
            fail(path + ": missing")
        if kind == "bitmap":
            if ext == ".png":
                converted = os.path.join(folder, "bitmap-%d.bmp" % number)
                data = bmp_from_png(path)
                if not os.path.exists(converted) or open(converted, "rb").read() != data:
                    with open(converted, "wb") as f:
                        f.write(data)
                path = converted
            elif ext != ".bmp":
                fail(name + ": bitmaps are .png or .bmp files")
            lines.append("%d BITMAP %s" % (number, rc_string(path)))
        else:
            # windres reads upper-case words as statements (DIALOG is one) and stores the names of
            # resource types upper-cased, which is how the system compares them.
            lines.append("%d %s %s" % (number, kind, rc_string(path)))
    text = "// Written by scripts/resource-rc.py from resources/; changes here are lost.\n"
    text += "\n".join(lines) + "\n"
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1:])
