#!/usr/bin/env bash
# What syncing published files costs: wall seconds of one run of key "l"
# (300 episodes, 31 weight saves) for each seed given (default 1 2 3), and
# of the whole pipeline (one training run of "l"), each with the program as
# it is (every published file and its journal fsynced, then their
# directories) and under eatmydata, which turns fsync into nothing; then the
# number of fsync calls of one more run and the wall seconds spent inside
# them (strace -c -w), the direct measure, which the load of a shared
# machine disturbs less than the difference of two runs.
#
# Needs eatmydata and strace (apt-get install eatmydata strace; the project
# does not depend on them).
#
#   bench/fsync_cost.sh [--build DIR] [--no-pipeline] [SEED...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
pipeline=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --no-pipeline) pipeline=0; shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- 1 2 3
build=$(cd "$build" && pwd)
for tool in eatmydata strace; do
  command -v $tool >/dev/null || { echo "fsync_cost: needs $tool (apt-get install $tool)" >&2; exit 2; }
done
export OPENBLAS_NUM_THREADS=1
mkdir -p "$root/bench-out"
scratch=$(mktemp -d "$root/bench-out/fsync-cost-XXXXXX")  # on the disk the project lives on, not a tmpfs
trap 'rm -rf "$scratch"' EXIT

# wall SECONDS of "$@" (a command), its output thrown away
wall() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 </dev/null || { echo "fsync_cost: failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}

# "N calls, S s": the fsync calls of "$@" and the wall seconds inside them
fsyncs() {
  strace -f -qq -c -w -e trace=fsync -o "$scratch/strace" "$@" >/dev/null 2>&1 </dev/null
  awk '$NF == "fsync" { printf "%d calls, %.2f s", $4, $2 }' "$scratch/strace"
}

run_l() {  # MEASURE SEED (MEASURE: "wall env", "wall eatmydata" or fsyncs)
  rm -rf "$scratch/ws"
  (cd "$scratch" && "$build/groundlab-prepare" workspace "$scratch/ws" >/dev/null)
  $1 "$build/groundlab" --seed "$2" --workdir "$scratch/ws" --no-windows run cacla-train
}

echo "key l, wall seconds per run (synced / fsync disabled):"
for seed in "$@"; do
  synced=$(run_l "wall env" "$seed")
  unsynced=$(run_l "wall eatmydata" "$seed")
  traced=$(run_l fsyncs "$seed")
  echo "  seed $seed: $synced s / $unsynced s; in fsync: $traced"
done

if [ "$pipeline" = 1 ]; then
  run_pipeline() {  # MEASURE
    rm -rf "$scratch/pl" && mkdir "$scratch/pl"
    $1 "$build/groundlab" --seed 1 --workdir "$scratch/pl" run --pipeline --cacla-runs 1
  }
  echo "pipeline (seed 1, one training run), wall seconds (synced / fsync disabled):"
  synced=$(run_pipeline "wall env")
  unsynced=$(run_pipeline "wall eatmydata")
  traced=$(run_pipeline fsyncs)
  echo "  $synced s / $unsynced s; in fsync: $traced"
fi
