#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the includes against the layers (scripts/check-layers.sh), builds
# everything and runs every test: the normal build, the AddressSanitizer + UndefinedBehaviorSanitizer build,
# and the ThreadSanitizer build (which leaves out the widget tests: Debian's Qt is not built for it). X11
# tests start a private Xvfb each. After the normal build, its Debian package is installed and started
# (scripts/package-check.sh). Last, the Windows build: korvel.exe, korvel-cli.exe and the tests
# cross-compiled with mingw-w64 and a static Qt, tested under Wine, and the zip and the installer built and
# tried (scripts/windows-check.sh).
#
#   scripts/test.sh           everything above
#   scripts/test.sh --quick   the format and layer checks and the normal build with its tests only (a few
#                             minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1:-}" in
"") ;;
--quick) quick=true ;;
*)
    echo "usage: $0 [--quick]" >&2
    exit 2
    ;;
esac

# Cheapest first: a source that is not formatted fails the run before any build.
./scripts/format.sh --check
./scripts/install-deps.sh
# Includes that break the layers fail at once, before any build.
./scripts/check-layers.sh

jobs=$(nproc)
run_suite() {
    local preset=$1
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset: tests"
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset "$preset" -j "$jobs"
}

run_suite default
if $quick; then
    echo "== quick run passed (no package, sanitizer or Windows checks)"
    exit 0
fi
# The Debian package built from that build: installed here, its korvel started under Xvfb.
./scripts/package-check.sh build/default
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 run_suite asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite tsan
# The Windows build: the window, the core and the Windows backend cross-compiled with mingw-w64, tested
# under Wine, and its packages.
./scripts/windows-check.sh
echo "== all tests passed"
