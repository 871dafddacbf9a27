#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build, checked on Linux: scripts/windows-check.sh. Cross-builds korvel.exe (the Qt window,
# statically linked against Qt for mingw-w64 from scripts/windows-qt.sh), korvel-cli.exe and the tests with
# Debian's mingw-w64, and runs the tests under Wine on a private Xvfb: the core and the Windows backend, the
# hooks and SendInput on the desktop, and korvel.exe itself driven from another Windows process. Installs what
# is missing (as root, or through sudo). Works without a desktop. Builds in build/mingw-app.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage() {
    echo "== windows: $1 (previous stage took $((SECONDS - stage_start)) s)"
    stage_start=$SECONDS
}

# The posix-threads cross compiler (the default one has no std::thread), Wine for 64-bit programs, the
# GoogleTest sources, the header-only JSON library and CMake that the native build uses too, NSIS for the
# installer and unzip to look into the zip.
./scripts/ensure-packages.sh g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev cmake \
    ninja-build xvfb xauth nsis unzip

stage "Qt for mingw-w64 (prebuilt, cached or built from Debian's source package)"
qt=$(./scripts/windows-qt.sh | tail -n1)

build=build/mingw-app
jobs=$(nproc)
[ "$jobs" -gt 2 ] && jobs=2 || true

# nlohmann-json is header-only: a copy of its headers and CMake package under a prefix of the build's own,
# so the cross build finds it without seeing the host's /usr/include.
deps=$PWD/$build/deps
if [ ! -f "$deps/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" ]; then
    mkdir -p "$deps/include" "$deps/share/cmake"
    cp -r /usr/include/nlohmann "$deps/include/"
    cp -r /usr/share/cmake/nlohmann_json "$deps/share/cmake/"
fi

stage "configure and build (mingw-w64)"
# Qt's toolchain file finds Qt wherever the cache put it and loads the project's mingw-w64 toolchain.
# -O2 rather than CMake's -O3: GCC 12 at -O3 warns falsely about overlapping copies in std::string (-Wrestrict).
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DKORVEL_PLATFORM=windows -DKORVEL_BUILD_BENCH=OFF -DKORVEL_WERROR=ON \
    -DKORVEL_GTEST_SOURCE_DIR=/usr/src/googletest "${launcher[@]}" \
    -Dnlohmann_json_DIR="$deps/share/cmake/nlohmann_json" >/dev/null
cmake --build "$build" -j "$jobs"

stage "tests under Wine"
# A prefix of the build's own, made once without dialogs: no Mono or Gecko installers, no debug chatter.
export WINEPREFIX=$PWD/$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# One Xvfb for the whole run: the hook and SendInput tests need a display, and Wine's display driver
# starts faster with one. The wine server stays up between test programs and is stopped at the end.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    set -euo pipefail
    wineserver -p || true # fails only when a server of this prefix already runs
    wineboot --init >/dev/null 2>&1 || true
    status=0
    ctest --test-dir "$1" --output-on-failure -j "$2" || status=$?
    wineserver -k || true
    exit "$status"
' windows-check "$build" "$jobs"
stage "the portable zip"
# The installer has its own test above; the zip must hold the programs, the README and the licence texts.
name=$(basename "$build"/package/korvel-*-windows-x86_64.zip .zip)
listing=$(unzip -Z1 "$build/package/$name.zip")
for file in korvel.exe korvel-cli.exe README.md LICENSE.txt licenses/Qt-LGPL-3.txt licenses/Qt-qtbase-copyright.txt \
    licenses/mingw-w64-runtime-copyright.txt; do
    grep -qx "$name/$file" <<<"$listing" || { echo "windows-check: $name.zip lacks $file" >&2; exit 1; }
done
for file in "$build/korvel.exe" "$build/package/$name.zip" "$build/package/$name-setup.exe"; do
    echo "== windows: $(basename "$file"): $(stat -c %s "$file") bytes"
done
stage "done"
echo "== windows: all tests passed"
