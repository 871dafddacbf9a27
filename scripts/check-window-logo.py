#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that a window shows Korvel's logo, in a screenshot of the X screen taken with `xwd -root`.

Usage: check-window-logo.py SCREEN.xwd X Y

X and Y are the window's top-left corner on the screen. The window shows the logo, scaled without
smoothing, at the start of its header; so the square at its top-left must hold pixels of the logo's own
colours: the letter's green, its teal shadow and the record dot's red. A window without its logo shows
only the dark background there. Exits 0 when the logo is there, 1 (saying what was found) when not.
"""

import struct
import sys

# The logo's colours (tools/make_logo.py), as (red, green, blue).
LOGO_COLOURS = {
    "letter": (0x7C, 0xFF, 0x6B),
    "shadow": (0x2D, 0xD4, 0xBF),
    "record dot": (0xDC, 0x26, 0x26),
}
# Where the logo sits in the window: its label starts after the 10-pixel margin and is 38 pixels square.
REGION = (6, 6, 52, 52)
# The 34-pixel logo shows hundreds of letter pixels and dozens of the others; a few would be chance.
AT_LEAST = {"letter": 60, "shadow": 20, "record dot": 10}


def read_xwd(path):
    with open(path, "rb") as file:
        data = file.read()
    fields = struct.unpack(">25I", data[:100])
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _bit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, ncolors) = fields[:20]
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        sys.exit(f"check-window-logo: unsupported screenshot (format {pixmap_format}, {bits_per_pixel} bpp)")
    pixels = data[header_size + 12 * ncolors:]
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    def pixel(x, y):
        offset = y * bytes_per_line + x * step
        value = int.from_bytes(pixels[offset:offset + step], order)
        return ((value & red_mask) >> shift(red_mask), (value & green_mask) >> shift(green_mask),
                (value & blue_mask) >> shift(blue_mask))

    return width, height, pixel


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    width, height, pixel = read_xwd(sys.argv[1])
    left, top = int(sys.argv[2]), int(sys.argv[3])
    counts = dict.fromkeys(LOGO_COLOURS, 0)
    for y in range(top + REGION[1], min(top + REGION[3], height)):
        for x in range(left + REGION[0], min(left + REGION[2], width)):
            colour = pixel(x, y)
            for name, wanted in LOGO_COLOURS.items():
                if colour == wanted:
                    counts[name] += 1
    found = ", ".join(f"{counts[name]} {name}" for name in LOGO_COLOURS)
    if all(counts[name] >= AT_LEAST[name] for name in LOGO_COLOURS):
        print(f"check-window-logo: the logo is there ({found} pixels)")
        return 0
    print(f"check-window-logo: no logo at the window's top-left corner ({found} pixels)", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
