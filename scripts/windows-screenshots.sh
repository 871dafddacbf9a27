#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Retakes the user guide's pictures of the Windows build: docs/screenshots/windows-*.png. Runs korvel.exe
# under Wine on a private Xvfb, driven by the Windows end-to-end test (tests/test_windows_app.cpp), which
# keeps the window's looks on the way when KORVEL_SCREENSHOT_DIR is set. Builds first (scripts/windows-check.sh
# does the whole check; this needs only its build). Wine has no Consolas, the style sheet's first font, so
# the window shows its fallback font here.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/mingw-app
[ -x "$build/tests/test_windows_app.exe" ] || {
    echo "windows-screenshots: run scripts/windows-check.sh first (it builds $build)" >&2
    exit 1
}
cmake --build "$build" --target test_windows_app
pictures=$(mktemp -d)
trap 'rm -rf "$pictures"' EXIT
export WINEPREFIX=$PWD/$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
export KORVEL_SCREENSHOT_DIR=$pictures
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    wineserver -p || true
    status=0
    wine "$1/tests/test_windows_app.exe" || status=$?
    wineserver -k || true
    exit "$status"
' windows-screenshots "$build"
python3 tools/bmp_to_png.py docs/screenshots "$pictures"/*.bmp
