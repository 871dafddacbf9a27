#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks Korvel as users get it. From a configured build directory (default build/default): stages
# `cmake --install` and validates its desktop entry and AppStream metadata; builds the Debian package with
# CPack; installs it on this machine; starts the installed /usr/bin/korvel on a private Xvfb and checks
# that its window shows with its logo; runs the installed korvel-cli. A package that was not installed
# before is removed again at the end. Needs root or sudo (for apt-get), like install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

APP_ID=app.korvel.Korvel

# The part that runs on the private display (started below through xvfb-run).
if [ "${1:-}" = "--show-window" ]; then
    work=$2
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb /usr/bin/korvel >"$work/korvel.log" 2>&1 &
    korvel_pid=$!
    trap 'kill "$korvel_pid" 2>/dev/null || true; wait "$korvel_pid" 2>/dev/null || true' EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Korvel\$" | head -n 1) || true
    if [ -z "$window" ]; then
        echo "package-check: the installed korvel showed no window; its output:" >&2
        cat "$work/korvel.log" >&2
        exit 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")" # X, Y, WIDTH, HEIGHT
    echo "package-check: window $window at $X,$Y, ${WIDTH}x$HEIGHT"
    # The window's icon is the logo too: Qt hands it to the X server as _NET_WM_ICON, which xprop draws. On a
    # busy machine the property may follow the window's mapping by a moment: look again for a while.
    icon=false
    for _ in $(seq 40); do
        if xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (64 x 64):'; then
            icon=true
            break
        fi
        sleep 0.25
    done
    if [ "$icon" != true ]; then
        echo "package-check: the window has no 64x64 icon" >&2
        xprop -id "$window" >&2 || true
        exit 1
    fi
    # The window may take a moment to paint after it maps: look again until the logo shows.
    for _ in $(seq 40); do
        xwd -root -silent >"$work/screen.xwd"
        if python3 scripts/check-window-logo.py "$work/screen.xwd" "$X" "$Y" 2>"$work/logo.err"; then
            kill -0 "$korvel_pid" # still running
            exit 0
        fi
        sleep 0.25
    done
    cat "$work/logo.err" >&2
    exit 1
fi

build_dir=${1:-build/default}
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
work=$(mktemp -d)
installed_before=false
if dpkg-query -W -f='${Status}' korvel 2>/dev/null | grep -q "install ok installed"; then
    installed_before=true
fi
cleanup() {
    if [ "$installed_before" = false ] && dpkg-query -W -f='${Status}' korvel 2>/dev/null | grep -q "install ok installed"; then
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q korvel >/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== package: install tree"
cmake --build "$build_dir" --target korvel korvel-cli korvel_cli_docs
cmake --install "$build_dir" --prefix "$work/stage" >/dev/null
for file in bin/korvel bin/korvel-cli share/korvel/app/assets/korvel-logo.png \
    share/man/man1/korvel-cli.1.gz share/bash-completion/completions/korvel-cli \
    share/icons/hicolor/64x64/apps/$APP_ID.png share/icons/hicolor/128x128/apps/$APP_ID.png \
    share/icons/hicolor/256x256/apps/$APP_ID.png; do
    test -f "$work/stage/$file" || { echo "package-check: $file is not installed" >&2; exit 1; }
done
desktop-file-validate "$work/stage/share/applications/$APP_ID.desktop"
appstreamcli validate --no-net "$work/stage/share/metainfo/$APP_ID.metainfo.xml"

echo "== package: Debian package"
version=$(sed -n 's/.*VERSION = "\(.*\)";/\1/p' "$build_dir/generated/app/version.h")
rm -rf build/pkg
cpack --config "$build_dir/CPackConfig.cmake" -B build/pkg >/dev/null
deb="$PWD/build/pkg/korvel_${version}_amd64.deb"
test -f "$deb" || { echo "package-check: no $deb" >&2; ls build/pkg >&2; exit 1; }
dpkg-deb -f "$deb" Depends
contents=$(dpkg-deb -c "$deb")
for file in ./usr/share/man/man1/korvel-cli.1.gz ./usr/share/bash-completion/completions/korvel-cli; do
    grep -q " $file\$" <<<"$contents" || { echo "package-check: the package lacks $file" >&2; exit 1; }
done

echo "== package: install it"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null
test "$(/usr/bin/korvel-cli --version)" = "korvel-cli $version"
test "$(/usr/bin/korvel-cli check tests/data/sample-macro.json)" = "ok"
record_help=$(/usr/bin/korvel-cli record --help)
[[ $record_help == "Usage: korvel-cli record -o FILE"* ]]
test -f "/usr/share/applications/$APP_ID.desktop"

echo "== package: start the installed korvel"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" --show-window "$work"
echo "== package: passed"
