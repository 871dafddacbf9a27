#!/usr/bin/env bash
# Builds and runs the macro file benchmarks, then prints the figures the targets are stated in:
# load+validate time against the RapidJSON yardstick, save throughput, peak memory against file size.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target bench_macro_files
out=$(mktemp)
peaks=$(mktemp)
trap 'rm -f "$out" "$peaks"' EXIT
./build/default/bench/bench_macro_files --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"

# Peak memory, each in a process of its own: the allocator keeps freed memory, so only a fresh process
# shows one operation's peak.
for name in BM_LoadValidate/1000000 BM_RapidJsonDomLoad/1000000 BM_Save/1000000; do
    ./build/default/bench/bench_macro_files --benchmark_filter="^$name\$" --benchmark_min_time=0.01 \
        --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    print(b["name"], b["peak_MB"], b["peak_over_file"])' >>"$peaks"
done

python3 - "$out" "$peaks" <<'PY'
import json, sys
print("\n| 1,000,000 events, alone in a process | peak MB | peak / file size |")
print("|---|---|---|")
for line in open(sys.argv[2]):
    name, peak, ratio = line.split()
    print(f"| {name.split('/')[0][3:]} | {float(peak):.0f} | {float(ratio):.2f}x |")
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name, size = b["run_name"].split("/")[:2]
        runs[(name, int(size))] = b
def get(name, size):
    return runs.get((name, size))
print("\n| events | file MB | load+validate ms | RapidJSON DOM ms | ratio | save MB/s | text MB/s |")
print("|---|---|---|---|---|---|---|")
for size in (100_000, 1_000_000):
    load, yard, save, text = (get(n, size) for n in ("BM_LoadValidate", "BM_RapidJsonDomLoad", "BM_Save", "BM_WriteText"))
    if not (load and yard):
        continue
    ratio = load["real_time"] / yard["real_time"]
    save_rate = save["bytes_per_second"] / 1e6 if save else float("nan")
    text_rate = text["bytes_per_second"] / 1e6 if text else float("nan")
    print(f"| {size:,} | {load['file_MB']:.1f} | {load['real_time']:.1f} | {yard['real_time']:.1f} | {ratio:.2f}x "
          f"| {save_rate:.0f} | {text_rate:.0f} |")
PY
