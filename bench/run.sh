#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs the macro file benchmarks, then prints the figures the targets are stated in:
# load+validate time against the RapidJSON yardstick, save throughput, peak memory against file size;
# and files built to be slow against ordinary files of the same size.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target bench_macro_files bench_hostile_files
out=$(mktemp)
peaks=$(mktemp)
trap 'rm -f "$out" "$peaks"' EXIT
./build/default/bench/bench_macro_files --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json "$@"

# Peak memory, each in a process of its own: the allocator keeps freed memory, so only a fresh process
# shows one operation's peak.
for name in BM_LoadValidate/1000000 BM_RapidJsonDomLoad/1000000 BM_Save/1000000 BM_CompactLoadValidate/1000000 \
    BM_CompactSave/1000000; do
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
print("\n| events | compact load+validate ms | RapidJSON DOM ms | ratio | compact save MB/s | text MB/s | bytes held per event |")
print("|---|---|---|---|---|---|---|")
for size in (100_000, 1_000_000):
    load, yard, save, text = (get(n, size) for n in
                              ("BM_CompactLoadValidate", "BM_RapidJsonDomLoad", "BM_CompactSave", "BM_CompactWriteText"))
    if not (load and yard):
        continue
    save_rate = save["bytes_per_second"] / 1e6 if save else float("nan")
    text_rate = text["bytes_per_second"] / 1e6 if text else float("nan")
    print(f"| {size:,} | {load['real_time']:.1f} | {yard['real_time']:.1f} | {load['real_time'] / yard['real_time']:.2f}x "
          f"| {save_rate:.0f} | {text_rate:.0f} | {load['held_bytes_per_event']:.1f} |")
PY

# Files built to be slow, each against its ordinary counterpart in the same run. CPU time: the machine is
# shared, and wall time counts other programs' turns too.
hostile=$(mktemp)
trap 'rm -f "$out" "$peaks" "$hostile"' EXIT
./build/default/bench/bench_hostile_files --benchmark_repetitions="${REPETITIONS:-3}" \
    --benchmark_report_aggregates_only=true --benchmark_out="$hostile" --benchmark_out_format=json >/dev/null
python3 - "$hostile" <<'PY'
import json, sys
runs = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("aggregate_name", "median") == "median":  # the median of repetitions, or the one run
        runs[b["run_name"]] = b
def cpu(name):
    return runs[name]["cpu_time"]
print("\n| hostile file | its ms | ordinary file, same size | its ms | ratio (goal) | message bytes |")
print("|---|---|---|---|---|---|")
for hostile, ordinary, label, goal in (
        ("BM_CraftedNames", "BM_OrdinaryNames", "68,000 member names colliding in std::hash", "under 3x"),
        ("BM_HugeBadType", "BM_HugeGoodFile", "1 MB bad type", "under 3x")):
    h = runs[hostile]
    print(f"| {label} ({h['file_MB']:.2f} MB) | {cpu(hostile):.1f} | {ordinary[3:]} | {cpu(ordinary):.1f} "
          f"| {cpu(hostile) / cpu(ordinary):.2f}x ({goal}) | {h['message_chars']:.0f} |")
small, large = "BM_OneObject/100000", "BM_OneObject/1000000"
growth = (cpu(large) / 1_000_000) / (cpu(small) / 100_000)
print(f"\nOne object: 100,000 members {cpu(small):.1f} ms, 1,000,000 members {cpu(large):.1f} ms; time per "
      f"member grows {growth:.2f}x for 10x the members (linear: about 1x, quadratic: 10x)")
PY
