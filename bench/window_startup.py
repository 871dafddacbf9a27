#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up time to the first frame and memory of Korvel's window: the Linux build and korvel.exe under Wine,
in the same run on one private X server, as ratios (bench/window_startup.sh builds both and calls this).

Usage: window_startup.py DISPLAY LINUX_KORVEL WINDOWS_KORVEL_EXE [RUNS]

The first frame is the first screen grab that shows the state badge (the style sheet's idle grey) in full;
the clock starts when the program is started. Memory is the program's resident set (VmRSS) and its peak
(VmHWM) two seconds after the first frame; under Wine, that of the korvel.exe process, without the shared
wineserver. Wine's own start (its loader, its prefix, its display driver) is part of what a Windows user
does not pay, so the ratio is Wine's cost and Korvel's together.
"""

import os
import statistics
import struct
import subprocess
import sys
import time

BADGE = (0xD1, 0xD5, 0xDB)
BADGE_PIXELS = 3000  # a full badge is about 170 x 20 pixels


def badge_pixels(display):
    data = subprocess.run(["xwd", "-root", "-silent", "-display", display], check=True,
                          capture_output=True).stdout
    fields = struct.unpack(">25I", data[:100])
    header_size, height = fields[0], fields[5]
    bits, bytes_per_line, ncolors = fields[11], fields[12], fields[19]
    if bits not in (24, 32):
        sys.exit(f"window_startup: {bits}-bit screens are not handled")
    pixels = data[header_size + 12 * ncolors:header_size + 12 * ncolors + bytes_per_line * height]
    # Xvfb stores little-endian BGR(x) pixels; a match across two pixels is too rare to matter here.
    return pixels.count(bytes((BADGE[2], BADGE[1], BADGE[0])))


def memory_kb(pid):
    values = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, rest = line.partition(":")
            if name in ("VmRSS", "VmHWM"):
                values[name] = int(rest.split()[0])
    return values


def find_wine_process(name):
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                    if name.encode() in cmdline.read().split(b"\0")[0]:
                        return int(entry)
            except OSError:
                pass
    return None


def measure(display, command, wine_name=None):
    env = dict(os.environ, DISPLAY=display)
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while badge_pixels(display) < BADGE_PIXELS:
            if time.monotonic() - start > 120:
                raise RuntimeError(f"no window from {command} in 120 s")
            time.sleep(0.01)
        first_frame = time.monotonic() - start
        time.sleep(2)
        pid = find_wine_process(wine_name) if wine_name else process.pid
        memory = memory_kb(pid)
    finally:
        if wine_name:
            subprocess.run(["wineserver", "-k"], env=env, check=False)
        process.terminate()
        process.wait(timeout=30)
    return first_frame, memory["VmRSS"] / 1024, memory["VmHWM"] / 1024


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    display, linux, windows = sys.argv[1:4]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 3
    results = {"linux": [], "wine": []}
    # Wine's first start in a prefix sets it up: once before measuring.
    measure(display, ["wine", windows], "korvel.exe")
    for _ in range(runs):
        results["linux"].append(measure(display, [linux]))
        results["wine"].append(measure(display, ["wine", windows], "korvel.exe"))
    medians = {kind: [statistics.median(run[i] for run in values) for i in range(3)]
               for kind, values in results.items()}
    print(f"| median of {runs} | first frame s | resident MB | peak resident MB |")
    print("|---|---|---|---|")
    for kind, label in (("linux", "Linux build (X11)"), ("wine", "korvel.exe under Wine")):
        first, rss, peak = medians[kind]
        print(f"| {label} | {first:.2f} | {rss:.1f} | {peak:.1f} |")
    ratio = [medians["wine"][i] / medians["linux"][i] for i in range(3)]
    print(f"| Wine / Linux | {ratio[0]:.1f}x | {ratio[1]:.1f}x | {ratio[2]:.1f}x |")


if __name__ == "__main__":
    main()
