#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats Korvel's C++ sources with the repository's .clang-format.
#   scripts/format.sh           rewrites the files that differ
#   scripts/format.sh --check   changes nothing; lists what differs and fails if anything does
# Also as build targets: `cmake --build build/default --target format` (or format-check).
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
"") ;;
--check) check=true ;;
*)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

./scripts/ensure-packages.sh clang-format

# The tracked sources in a checkout; every source under the source folders in an unpacked tarball.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
    mapfile -t files < <(find app bench fuzz tests main.cpp -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi

if ! $check; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "format: the files above differ from .clang-format; scripts/format.sh rewrites them" >&2
    exit 1
fi
# Every source names its licence in its first lines.
missing=()
for file in "${files[@]}"; do
    head -n 3 "$file" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' || missing+=("$file")
done
if ((${#missing[@]})); then
    printf 'format: %s has no SPDX-License-Identifier line\n' "${missing[@]}" >&2
    exit 1
fi
echo "format: ${#files[@]} files as .clang-format wants them, each with its SPDX line"
