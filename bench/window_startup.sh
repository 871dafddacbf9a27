#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time to the first frame and memory of the window: the Linux build beside korvel.exe under Wine,
# in the same run on one private Xvfb, as ratios (bench/window_startup.py). Builds the Linux window in
# build/default and needs the Windows build of scripts/windows-check.sh in build/mingw-app.
set -euo pipefail
cd "$(dirname "$0")/.."

linux=${KORVEL_LINUX_BUILD:-build/default}
windows=build/mingw-app
[ -f "$windows/korvel.exe" ] || { echo "window_startup: run scripts/windows-check.sh first" >&2; exit 1; }
if [ -z "${KORVEL_LINUX_BUILD:-}" ]; then
    cmake --preset default >/dev/null
    cmake --build --preset default --target korvel
fi
export WINEPREFIX=$PWD/$windows/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Each program in a session folder of its own, so no other Korvel on the machine counts as "already running".
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c \
    'python3 bench/window_startup.py "$DISPLAY" "$1" "$2" "${3:-3}"' window_startup \
    "$PWD/$linux/korvel" "$PWD/$windows/korvel.exe" "${RUNS:-3}"
