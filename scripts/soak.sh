#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Endless 2x playback of a 2,000-event macro through the real window and X11 backend on a private Xvfb,
# stopped by F10 after SECONDS (default 600): reports memory, the stop's delay and what is left held down.
#   scripts/soak.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target soak_playback
./build/default/bench/soak_playback "$seconds"
