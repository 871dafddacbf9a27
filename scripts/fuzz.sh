#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a libFuzzer target for a while: scripts/fuzz.sh fuzz_json_reader|fuzz_load_save SECONDS
# The corpus starts from the committed macro files and the kept regressions and grows in build/fuzz/corpus.
# Any input that breaks a property is copied to tests/data/fuzz-regressions, where a test replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:?usage: scripts/fuzz.sh fuzz_json_reader|fuzz_load_save SECONDS}
seconds=${2:-60}

./scripts/install-deps.sh
# clang and its libFuzzer runtime, from Debian like everything else.
if [ "$(dpkg-query -W -f='${Status}\n' clang libclang-rt-14-dev 2>/dev/null | grep -c "install ok installed")" != 2 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q clang libclang-rt-14-dev
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "$target"

corpus=build/fuzz/corpus/$target
artifacts=build/fuzz/artifacts/$target
mkdir -p "$corpus" "$artifacts"
cp -n tests/data/*.json tests/data/fuzz-regressions/* "$corpus"/ 2>/dev/null || true

status=0
"./build/fuzz/fuzz/$target" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -max_len=65536 -artifact_prefix="$artifacts/" -print_final_stats=1 || status=$?

found=0
for crash in "$artifacts"/*; do
    [ -e "$crash" ] || continue
    cp "$crash" "tests/data/fuzz-regressions/$target-$(basename "$crash")"
    found=$((found + 1))
done
echo "fuzz: $target ran ${seconds}s, exit $status, $found new regression input(s) kept in tests/data/fuzz-regressions"
exit "$status"
