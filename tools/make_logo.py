#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the Korvel logo and writes it as app/assets/korvel-logo.png.

The logo is pixel art on a 16 x 16 grid of 4 x 4 pixel cells (64 x 64 RGBA): a bold green "K" with a
teal drop shadow and a red record dot in the K's open side, on the window's dark background. Whole
cells keep the edges crisp when the window scales the picture down without smoothing.

Only the Python standard library is used: the PNG is assembled with zlib and struct.

Usage: tools/make_logo.py [--size N] [OUTPUT]   (default: 64 pixels, app/assets/korvel-logo.png beside this
script's repo). N must be a multiple of 16: the installed desktop icons are drawn at 128 and 256 the same
way, so they stay as crisp as the window's logo.

       tools/make_logo.py --ico OUTPUT   writes the Windows icon (data/icons/korvel.ico): the logo at 16, 32,
48, 64 and 256 pixels, the small ones as 32-bit bitmaps (which every Windows version and Wine read), the
largest as PNG, as Windows' own icons store it.
"""

import pathlib
import struct
import sys
import zlib

GRID = 16
CELL = 4
SIZE = GRID * CELL

# The window's palette (see the style sheet), as RGBA.
PALETTE = {
    ".": (0x09, 0x0B, 0x13, 0xFF),  # background
    " ": (0x00, 0x00, 0x00, 0x00),  # transparent corner
    "G": (0x7C, 0xFF, 0x6B, 0xFF),  # letter
    "T": (0x2D, 0xD4, 0xBF, 0xFF),  # letter shadow
    "R": (0xDC, 0x26, 0x26, 0xFF),  # record dot
    "r": (0xFE, 0xCA, 0xCA, 0xFF),  # record dot highlight
}


def letter_cells():
    """Cells of the K: a two-cell stem and two diagonal arms, two cells thick."""
    cells = set()
    for row in range(2, 14):
        cells.update({(row, 2), (row, 3)})
    for row in range(2, 8):  # upper arm, rising to the right
        start = 4 + (7 - row)
        cells.update({(row, start), (row, start + 1)})
    for row in range(8, 14):  # lower arm, falling to the right
        start = 4 + (row - 8)
        cells.update({(row, start), (row, start + 1)})
    return cells


def draw():
    """The logo as 16 strings of 16 palette keys."""
    grid = [["."] * GRID for _ in range(GRID)]
    for corner_row, corner_col in ((0, 0), (0, GRID - 1), (GRID - 1, 0), (GRID - 1, GRID - 1)):
        grid[corner_row][corner_col] = " "
    letter = letter_cells()
    for row, col in letter:
        if (row + 1, col + 1) not in letter and row + 1 < GRID - 1 and col + 1 < GRID - 1:
            grid[row + 1][col + 1] = "T"
    for row, col in letter:
        grid[row][col] = "G"
    dot = [
        (5, ".RRR."),
        (6, "RrRRR"),
        (7, "RRRRR"),
        (8, "RRRRR"),
        (9, ".RRR."),
    ]
    for row, pattern in dot:
        for offset, key in enumerate(pattern):
            if key != ".":
                grid[row][10 + offset] = key
    return ["".join(row) for row in grid]


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(rows):
    """rows: square, rows of RGBA tuples."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type: none
        for pixel in row:
            raw.extend(pixel)
    header = struct.pack(">IIBBBBB", len(rows), len(rows), 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + png_chunk(b"IEND", b"")
    )


ICO_SIZES = (16, 32, 48, 64, 256)


def logo_pixels(size):
    """The logo at size x size pixels, rows of RGBA tuples."""
    cell = size // GRID
    cells = draw()
    return [[PALETTE[cells[y // cell][x // cell]] for x in range(size)] for y in range(size)]


def encode_icon_bitmap(rows):
    """An icon image as Windows stores it: a BITMAPINFOHEADER of twice the height, BGRA rows bottom-up, then
    the 1-bit AND mask (all zero: the alpha channel decides)."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colours = bytearray()
    for row in reversed(rows):
        for red, green, blue, alpha in row:
            colours.extend((blue, green, red, alpha))
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(colours) + bytes(mask_row * size)


def encode_ico(sizes):
    images = [encode_png(logo_pixels(s)) if s >= 256 else encode_icon_bitmap(logo_pixels(s)) for s in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        # Width and height 0 stand for 256.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return directory + b"".join(images)


def main():
    repo = pathlib.Path(__file__).resolve().parent.parent
    arguments = sys.argv[1:]
    if arguments[:1] == ["--ico"] and len(arguments) == 2:
        output = pathlib.Path(arguments[1])
        output.write_bytes(encode_ico(ICO_SIZES))
        print(f"wrote {output}")
        return
    size = SIZE
    if arguments[:1] == ["--size"]:
        size = int(arguments[1])
        arguments = arguments[2:]
        if size <= 0 or size % GRID != 0:
            sys.exit(f"make_logo.py: the size must be a positive multiple of {GRID}")
    cell = size // GRID
    output = pathlib.Path(arguments[0]) if arguments else repo / "app" / "assets" / "korvel-logo.png"
    cells = draw()
    pixels = [[PALETTE[cells[y // cell][x // cell]] for x in range(size)] for y in range(size)]
    output.parent.mkdir(parents=True, exist_ok=True)
    output.write_bytes(encode_png(pixels))
    print("\n".join(cells))
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
