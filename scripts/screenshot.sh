#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the window, opens it on a private X server with a sample macro loaded, and saves the window as
# the X server shows it to docs/screenshot.png (or the path given as the first argument). On the way it
# saves the window in each state (idle, recording, playing, stopped, with a question open, with the Options
# dialog open, counting down) and the editor on the sample to the
# directory "screenshots" beside that file.
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-docs/screenshot.png}
states_dir=$(dirname "$output")/screenshots
build_dir=build/screenshot

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVEL_BUILD_TESTS=OFF -DKORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build_dir" --target korvel_screenshot

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A short sample: a click and a drag, ending 2.45 s after the start.
cat >"$work/demo-clicks.json" <<'JSON'
{
  "metadata": {
    "name": "demo-clicks",
    "created_at": "2026-01-01T12:00:00+00:00",
    "screen_width": 1280,
    "screen_height": 1024,
    "event_count": 6,
    "schema_version": 1
  },
  "events": [
    {"timestamp_ms": 0, "type": "mouse_move", "x": 400, "y": 300},
    {"timestamp_ms": 420, "type": "mouse_click", "x": 400, "y": 300, "button": "left", "pressed": true},
    {"timestamp_ms": 510, "type": "mouse_click", "x": 400, "y": 300, "button": "left", "pressed": false},
    {"timestamp_ms": 1300, "type": "mouse_move", "x": 640, "y": 480},
    {"timestamp_ms": 1900, "type": "mouse_scroll", "x": 640, "y": 480, "dx": 0.0, "dy": -1.0},
    {"timestamp_ms": 2450, "type": "key_press", "key": "a"}
  ]
}
JSON

mkdir -p "$(dirname "$output")" "$states_dir"
# Its own settings directory, so that a developer's saved choices (such as a silenced warning) stay out.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    env QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" \
    "./$build_dir/korvel_screenshot" "$output" "$work/demo-clicks.json" "$states_dir"
echo "wrote $output and $states_dir/{idle,recording,playing,stopped,question,options,shortcuts,countdown,editor}.png"
