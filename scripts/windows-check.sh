#!/usr/bin/env bash
# Cross-builds the core, the Windows backend and their tests with Debian's mingw-w64 and runs the tests under
# Wine: scripts/windows-check.sh. Installs what is missing (as root, or through sudo). Works without a
# desktop: the tests that inject input get a private Xvfb. Everything stays in build/mingw.
set -euo pipefail
cd "$(dirname "$0")/.."

# The posix-threads cross compiler (the default one has no std::thread), Wine for 64-bit programs, the
# GoogleTest sources, and the header-only JSON library and CMake that the native build uses too.
packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev cmake ninja-build xvfb xauth)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "windows-check: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
        as_root=(sudo)
    fi
    echo "windows-check: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update -q
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=build/mingw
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

echo "== windows: configure and build (mingw-w64)"
# -O2 rather than CMake's -O3: GCC 12 at -O3 warns falsely about overlapping copies in std::string (-Wrestrict).
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DKORVEL_PLATFORM=windows \
    -DKORVEL_BUILD_GUI=OFF -DKORVEL_BUILD_BENCH=OFF -DKORVEL_WERROR=ON \
    -DKORVEL_GTEST_SOURCE_DIR=/usr/src/googletest \
    -Dnlohmann_json_DIR="$deps/share/cmake/nlohmann_json" >/dev/null
cmake --build "$build" -j "$jobs"

echo "== windows: tests under Wine"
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
echo "== windows: all tests passed"
