#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Qt for the Windows build: qtbase from Debian's own source package (the version of the installed
# qt6-base-dev-tools, whose moc, rcc and uic serve as host tools), cross-built for x86_64-w64-mingw32 with the
# posix-threads mingw-w64 compiler, static, with only Core, Gui, Widgets and the Windows platform plugin.
#
#   scripts/windows-qt.sh [--from-source | --configure-only]
#
# Prints the Qt folder (the one holding lib/cmake/Qt6/qt.toolchain.cmake) as the last line on standard
# output; everything else goes to standard error. Idempotent: the result lives in a cache folder outside the
# clone, KORVEL_CACHE_DIR (default ~/.cache/korvel), in a subfolder named by the Qt source version and a key
# of the configure options and the toolchain, and a second run finds it and does nothing.
#
# Where a prebuilt copy made by exactly this procedure lies in KORVEL_QT_PREBUILT_DIR (default: shared/cache
# beside the clone) and its README names the same source version and the same configure options, its
# archive is checked against the README's sha256 and unpacked instead (seconds instead of about 35 minutes
# on two cores). Otherwise, or with --from-source, the source package is fetched with apt-get source (a
# deb-src entry for the system's Debian archive is added when there is none), unpacked with dpkg-source,
# which applies Debian's patches, configured, built and installed. --configure-only stops after configuring
# (a quick check that this path still works) and prints the build folder.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)

mode=auto
case "${1:-}" in
"") ;;
--from-source) mode=source ;;
--configure-only) mode=configure ;;
*)
    echo "usage: $0 [--from-source | --configure-only]" >&2
    exit 2
    ;;
esac

log() { echo "windows-qt: $*" >&2; }

cache_root=${KORVEL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/korvel}
prebuilt_dir=${KORVEL_QT_PREBUILT_DIR:-$repo/../shared/cache}
jobs=${KORVEL_QT_JOBS:-$(nproc)}

# What both ways need: the cross compiler, CMake, Ninja, zstd for the archive, and Debian's Qt for its host
# tools and their CMake packages.
"$repo/scripts/ensure-packages.sh" g++-mingw-w64-x86-64-posix cmake ninja-build zstd qt6-base-dev qt6-base-dev-tools

source_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
qt_version=${source_version%%+*}

# The configure options besides source, build folder, generator, toolchain and install prefix. Changing any
# of them changes the cache key, so an older build is never taken for a newer configuration.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DBUILD_SHARED_LIBS=OFF -DFEATURE_static_runtime=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF
    -DFEATURE_testlib=OFF -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF
    # direct2d stays on: in 6.4 it also gates the DirectWrite font database that the Windows platform plugin
    # refers to, and Widgets programs fail to link without it.
    -DINPUT_opengl=no -DFEATURE_vulkan=OFF -DFEATURE_direct2d=ON
    # Debian's source leaves out the bundled wintab headers that tablet support needs.
    -DFEATURE_tabletevent=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_png=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF
    -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF
    -DFEATURE_androiddeployqt=OFF
)

# The toolchain is installed into Qt's own CMake folder, where its qt.toolchain.cmake finds it relative to
# itself: the finished folder can be moved anywhere.
toolchain_name=mingw-w64-x86_64-posix.cmake
toolchain_text='# mingw-w64 (posix threads) cross toolchain for Qt and for programs built against it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)'

normalized_options() { printf '%s\n' "$@" | LC_ALL=C sort -u; }
key=$({
    echo "$source_version"
    normalized_options "${options[@]}"
    echo "$toolchain_text"
} | sha256sum | cut -c1-12)
target=$cache_root/qt-$qt_version-mingw-w64-static-$key
stamp=$target/korvel-qt.stamp

mkdir -p "$cache_root"
# One run at a time per cache: a second one waits, then finds the result.
exec 9>"$cache_root/.windows-qt.lock"
flock 9

if [ "$mode" != configure ] && [ -f "$stamp" ] && [ -f "$target/qt/lib/cmake/Qt6/qt.toolchain.cmake" ]; then
    log "Qt $source_version for mingw-w64 is in $target ($(head -n1 "$stamp" | cut -d" " -f1))"
    echo "$target/qt"
    exit 0
fi

# Finishes the cache entry from a filled folder: the stamp last, then one rename, so an interrupted run
# leaves no entry that looks complete.
commit_entry() {
    local staging=$1 origin=$2
    printf '%s qt6-base %s key %s\n' "$origin" "$source_version" "$key" >"$staging/korvel-qt.stamp"
    normalized_options "${options[@]}" >>"$staging/korvel-qt.stamp"
    rm -rf "$target"
    mv "$staging" "$target"
    log "Qt $source_version for mingw-w64 is now in $target"
    echo "$target/qt"
}

# A prebuilt archive qualifies when its README names this source version, exactly these options and a
# checksum that the archive matches.
try_prebuilt() {
    local readme=$prebuilt_dir/README.md
    [ -f "$readme" ] || return 1
    local archive sum named_version
    archive=$(grep -o '`[^`]*\.tar\.zst`' "$readme" | head -n1 | tr -d '`')
    sum=$(grep -o 'sha256 `[0-9a-f]\{64\}`' "$readme" | head -n1 | grep -o '[0-9a-f]\{64\}')
    named_version=$(grep -o 'source package `qt6-base [^`]*`' "$readme" | head -n1 | sed 's/.*qt6-base \([^`]*\)`/\1/')
    if [ -z "$archive" ] || [ -z "$sum" ] || [ ! -f "$prebuilt_dir/$archive" ]; then
        log "no prebuilt archive described in $readme"
        return 1
    fi
    if [ "$named_version" != "$source_version" ]; then
        log "prebuilt Qt is from qt6-base '$named_version', not $source_version: not taken"
        return 1
    fi
    # Every -D option inside the README's fenced blocks, compared as a set with this script's.
    local named_options
    named_options=$(awk '/^```/ { fenced = !fenced; next } fenced' "$readme" | tr -s ' \t' '\n\n' | grep '^-D' | LC_ALL=C sort -u)
    if [ "$named_options" != "$(normalized_options "${options[@]}")" ]; then
        log "prebuilt Qt was configured with other options: not taken"
        diff <(echo "$named_options") <(normalized_options "${options[@]}") >&2 || true
        return 1
    fi
    log "checking $prebuilt_dir/$archive"
    if ! echo "$sum  $prebuilt_dir/$archive" | sha256sum --check --status; then
        log "prebuilt archive does not match the sha256 its README names: not taken"
        return 1
    fi
    local staging
    staging=$(mktemp -d "$cache_root/.staging-XXXXXX")
    zstd -dc "$prebuilt_dir/$archive" | tar -x -C "$staging"
    if [ ! -f "$staging/qt/lib/cmake/Qt6/qt.toolchain.cmake" ] || [ ! -f "$staging/qt/lib/cmake/Qt6/$toolchain_name" ]; then
        log "prebuilt archive holds no relocatable Qt folder: not taken"
        rm -rf "$staging"
        return 1
    fi
    # The toolchain inside must be this one: the key promises it.
    if [ "$(cat "$staging/qt/lib/cmake/Qt6/$toolchain_name")" != "$toolchain_text" ]; then
        log "prebuilt Qt carries another toolchain file: not taken"
        rm -rf "$staging"
        return 1
    fi
    commit_entry "$staging" "prebuilt-$sum"
}

# apt-get source needs a deb-src entry: one mirroring the system's own Debian archive entries.
ensure_deb_src() {
    if apt-cache showsrc qt6-base 2>/dev/null | grep -q "^Version: $source_version\$"; then
        return 0
    fi
    local as_root=()
    [ "$(id -u)" -ne 0 ] && as_root=(sudo)
    local list=/etc/apt/sources.list.d/korvel-deb-src.sources
    log "adding source entries for apt-get source: $list"
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] && [ "$f" != "$list" ] || continue
            grep -q '^Suites:.*bookworm' "$f" || continue
            sed 's/^Types: deb$/Types: deb-src/' "$f"
            echo
        done
        if [ -f /etc/apt/sources.list ]; then
            sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list
        fi
    } | "${as_root[@]}" tee "$list.tmp" >/dev/null
    "${as_root[@]}" mv "$list.tmp" "$list"
    "${as_root[@]}" apt-get update -q >&2
    apt-cache showsrc qt6-base | grep -q "^Version: $source_version\$" || {
        log "the archive offers no source for qt6-base $source_version"
        exit 1
    }
}

build_from_source() {
    "$repo/scripts/ensure-packages.sh" dpkg-dev perl xz-utils
    ensure_deb_src
    local downloads=$cache_root/src/qt6-base-$source_version
    mkdir -p "$downloads"
    if ! ls "$downloads"/qt6-base_*.dsc >/dev/null 2>&1; then
        log "fetching the source package qt6-base $source_version"
        (cd "$downloads" && apt-get source --download-only -q "qt6-base=$source_version" >&2)
    fi
    local work=$cache_root/build-$qt_version-$key
    rm -rf "$work"
    mkdir -p "$work"
    log "unpacking with Debian's patches into $work/src"
    dpkg-source -x "$(ls "$downloads"/qt6-base_*.dsc | head -n1)" "$work/src" >&2
    local staging=$work/staging
    mkdir -p "$staging/qt/lib/cmake/Qt6"
    printf '%s' "$toolchain_text" >"$staging/qt/lib/cmake/Qt6/$toolchain_name"
    log "configuring"
    cmake -S "$work/src" -B "$work/build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$staging/qt/lib/cmake/Qt6/$toolchain_name" \
        -DCMAKE_INSTALL_PREFIX="$staging/qt" "${options[@]}" >"$work/configure.log" 2>&1 || {
        tail -n 40 "$work/configure.log" >&2
        log "configure failed; the whole log is $work/configure.log"
        exit 1
    }
    if [ "$mode" = configure ]; then
        grep -E 'Building for|Building shared libraries|Qt Widgets \.|DirectWrite \.' "$work/configure.log" >&2 || true
        log "configured in $work/build"
        echo "$work/build"
        return 0
    fi
    log "building with $jobs jobs (about 70 minutes of CPU)"
    cmake --build "$work/build" -j "$jobs" >&2
    cmake --install "$work/build" >&2
    mkdir -p "$work/entry"
    mv "$staging/qt" "$work/entry/qt"
    commit_entry "$work/entry" source
    rm -rf "$work"
}

if [ "$mode" = auto ] && try_prebuilt; then
    exit 0
fi
build_from_source
