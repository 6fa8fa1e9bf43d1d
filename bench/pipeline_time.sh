#!/usr/bin/env bash
# Wall and CPU time of the demo's pipeline (groundlab run --pipeline, as
# scripts/demo runs it) in a fresh workspace: the whole process tree, user
# plus system, and the CPU of each step from results.jsonl (summed per
# experiment). With --before COMMIT (or --before-build DIR) the same
# pipeline is run with that commit's programs too, built beside this tree
# (bench/build_previous.sh), alternating so that both see the same load;
# then the ratios after / before and whether every step's figures and every
# file the pipeline wrote are the same.
#
#   bench/pipeline_time.sh [--build DIR] [--before COMMIT | --before-build DIR] [--seed N] [--repeat N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release" before_commit="" before_build="" seed=1 repeat=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --before) before_commit=$2; shift 2 ;;
    --before-build) before_build=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    *) echo "pipeline_time: unknown option \"$1\"" >&2; exit 2 ;;
  esac
done
. "$root/bench/before_after.sh"

# run BUILD NAME: the pipeline in $scratch/NAME; prints "wall cpu".
run() {
  local b=$1 ws="$scratch/$2"
  rm -rf "$ws"
  mkdir -p "$ws"
  /usr/bin/time -f '%e %U %S' -o "$scratch/time" \
    "$b/groundlab" --seed "$seed" --workdir "$ws" run --pipeline >"$scratch/$2.log" 2>&1 ||
    { tail -n 15 "$scratch/$2.log" >&2; echo "pipeline_time: the pipeline of $b failed" >&2; exit 1; }
  awk '{ printf "%.1f %.1f", $1, $2 + $3 }' "$scratch/time"
}

# per_step WS: CPU seconds per experiment from the workspace's records.
per_step() {
  python3 -c '
import json, sys, collections
cpu = collections.OrderedDict()
for line in open(sys.argv[1] + "/results.jsonl"):
    r = json.loads(line)
    cpu[r["experiment"]] = cpu.get(r["experiment"], 0.0) + r.get("cpu_seconds", 0.0)
print(" ".join("%s=%.2f" % kv for kv in cpu.items()))' "$1"
}

# same_outputs A B: every file but the records compared byte for byte, and
# the records with their timing fields left out.
same_outputs() {
  python3 -c '
import json, sys
def records(ws):
    out = []
    for line in open(ws + "/results.jsonl"):
        r = json.loads(line)
        for k in ("start", "wall_seconds", "cpu_seconds"):
            r.pop(k, None)
        out.append(r)
    return out
sys.exit(0 if records(sys.argv[1]) == records(sys.argv[2]) else 1)' "$1" "$2" &&
    diff -rq -x results.jsonl -x results.md -x logs -x '*.journal' "$1" "$2" >/dev/null
}

wall=0 cpu=0 wall_b=0 cpu_b=0
for r in $(seq "$repeat"); do
  if [ -n "$before_build" ]; then
    read -r wb cb <<<"$(run "$before_build" before)"
    read -r wa ca <<<"$(run "$build" after)"
    same=no
    same_outputs "$scratch/before" "$scratch/after" && same=yes
    echo "run $r: before $wb s wall, $cb s CPU; after $wa s wall, $ca s CPU; figures and files identical: $same"
    echo "  before per step (CPU s): $(per_step "$scratch/before")"
    echo "  after  per step (CPU s): $(per_step "$scratch/after")"
    wall_b=$(awk -v a="$wall_b" -v b="$wb" 'BEGIN { print a + b }')
    cpu_b=$(awk -v a="$cpu_b" -v b="$cb" 'BEGIN { print a + b }')
  else
    read -r wa ca <<<"$(run "$build" after)"
    echo "run $r: $wa s wall, $ca s CPU"
    echo "  per step (CPU s): $(per_step "$scratch/after")"
  fi
  wall=$(awk -v a="$wall" -v b="$wa" 'BEGIN { print a + b }')
  cpu=$(awk -v a="$cpu" -v b="$ca" 'BEGIN { print a + b }')
done
if [ -n "$before_build" ]; then
  awk -v w="$wall" -v c="$cpu" -v wb="$wall_b" -v cb="$cpu_b" -v n="$repeat" 'BEGIN {
    printf "mean: before %.1f s wall, %.1f s CPU; after %.1f s wall, %.1f s CPU; ratio wall %.2f, CPU %.2f\n",
      wb / n, cb / n, w / n, c / n, w / wb, c / cb }'
fi
