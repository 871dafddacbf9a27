#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns 24-bit BMP pictures (as the Windows tests keep them) into PNG files beside them or in a folder.

Usage: tools/bmp_to_png.py OUTPUT_DIR FILE.bmp...

Only the Python standard library is used, as in tools/make_logo.py.
"""

import pathlib
import struct
import sys
import zlib


def read_bmp(path):
    data = path.read_bytes()
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bits = struct.unpack_from("<iiHH", data, 18)
    if bits != 24:
        sys.exit(f"bmp_to_png: {path}: {bits}-bit pictures are not handled")
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    for y in range(abs(height)):
        source = y if height < 0 else abs(height) - 1 - y
        start = offset + source * row_bytes
        row = bytearray()
        for x in range(width):
            blue, green, red = data[start + 3 * x:start + 3 * x + 3]
            row += bytes((red, green, blue))
        rows.append(bytes(row))
    return width, abs(height), rows


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(raw, 9))
                     + png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    output = pathlib.Path(sys.argv[1])
    output.mkdir(parents=True, exist_ok=True)
    for name in sys.argv[2:]:
        source = pathlib.Path(name)
        target = output / (source.stem + ".png")
        write_png(target, *read_bmp(source))
        print(f"wrote {target}")


if __name__ == "__main__":
    main()
