#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/check-layers.sh on a planted tree: every allowed edge passes, each wrong include alone fails with
# its file:line and edge; then the real tree passes.
set -euo pipefail
check=$1
source_root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A tree with one file per folder that includes everything its layer may include.
plant() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/app"/{base,platform/x11,platform/windows,platform/fake,document,engine,session,ui,cli}
    cd "$work/tree"
    printf '#include "app/base/b.h"\n#include "app/version.h"\n' >app/base/b.h
    printf '#pragma once\n' >app/version.h
    printf '#include "app/base/b.h"\n' >app/platform/platform.h
    for backend in x11 windows fake; do
        printf '#include "app/platform/%s/own.h"\n#include "app/platform/platform.h"\n#include "app/base/b.h"\n' \
            "$backend" >"app/platform/$backend/own.cpp"
        printf '#pragma once\n' >"app/platform/$backend/own.h"
    done
    printf '#include "app/base/b.h"\n' >app/document/d.h
    printf '#include "app/document/d.h"\n#include "app/platform/platform.h"\n' >app/engine/e.h
    printf '#include "app/base/b.h"\n' >app/session/s.h
    for top in ui cli; do
        printf '#include "app/%s/own.h"\n#include "app/engine/e.h"\n#include "app/session/s.h"\n' "$top" >"app/$top/own.cpp"
        printf '#include "app/platform/platform.h"\n#include "app/version.h"\n' >"app/$top/own.h"
    done
    printf '#include "app/ui/own.h"\n#include "app/session/s.h"\n' >main.cpp
    cd - >/dev/null
}

plant
if ! output=$("$check" "$work/tree" 2>&1); then
    fail "the allowed edges were refused: $output"
fi

# file | include planted as its line 2 | the edge the report must name
wrong_edges=(
    "app/base/b.h|app/document/d.h|base -> document"
    "app/platform/platform.h|app/engine/e.h|platform -> engine"
    "app/document/d.h|app/engine/e.h|document -> engine"
    "app/document/d.h|app/platform/platform.h|document -> platform"
    "app/engine/e.h|app/platform/x11/own.h|engine -> backend:x11"
    "app/engine/e.h|app/session/s.h|engine -> session"
    "app/session/s.h|app/document/d.h|session -> document"
    "app/platform/x11/own.cpp|app/platform/windows/own.h|backend:x11 -> backend:windows"
    "app/platform/fake/own.cpp|app/engine/e.h|backend:fake -> engine"
    "app/ui/own.cpp|app/platform/x11/own.h|ui -> backend:x11"
    "app/cli/own.cpp|app/platform/windows/own.h|cli -> backend:windows"
    "main.cpp|app/platform/fake/own.h|ui -> backend:fake"
    "app/cli/own.h|app/ui/own.h|cli -> ui"
    "app/ui/own.cpp|app/gone/old.h|ui -> unplaced"
)
for case in "${wrong_edges[@]}"; do
    IFS='|' read -r file include edge <<<"$case"
    plant
    sed -i "1a #include \"$include\"" "$work/tree/$file"
    status=0
    output=$("$check" "$work/tree" 2>&1) || status=$?
    if [ "$status" -ne 1 ]; then
        fail "$file including $include: exit status $status, expected 1"
    elif [ "$output" != "$file:2: forbidden include $edge (\"$include\")" ]; then
        fail "$file including $include reported as: $output"
    fi
done

if ! output=$("$check" "$source_root" 2>&1); then
    fail "the source tree breaks its layers: $output"
fi

[ "$failures" -eq 0 ] || exit 1
echo "check-layers: ${#wrong_edges[@]} planted wrong includes refused, the allowed edges and the source tree pass"
