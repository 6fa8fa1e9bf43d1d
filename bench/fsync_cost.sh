#!/usr/bin/env bash
# What syncing published files costs: wall seconds of one run of key "l"
# (300 episodes, 31 weight saves) for each seed given (default 1 2 3), and
# of the whole pipeline (one training run of "l"), each with the program as
# it is (every published file and its journal fsynced, then their
# directories) and under eatmydata, which turns fsync into nothing. The
# difference is the cost of the syncs on this machine's disk.
#
# Needs eatmydata (apt-get install eatmydata; the project does not depend on it).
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
command -v eatmydata >/dev/null || { echo "fsync_cost: needs eatmydata (apt-get install eatmydata)" >&2; exit 2; }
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

run_l() {  # WRAPPER SEED
  rm -rf "$scratch/ws"
  (cd "$scratch" && "$build/groundlab-prepare" workspace "$scratch/ws" >/dev/null)
  wall $1 "$build/groundlab" --seed "$2" --workdir "$scratch/ws" --no-windows run cacla-train
}

echo "key l, wall seconds per run (synced / fsync disabled):"
for seed in "$@"; do
  synced=$(run_l env "$seed")
  unsynced=$(run_l eatmydata "$seed")
  echo "  seed $seed: $synced s / $unsynced s"
done

if [ "$pipeline" = 1 ]; then
  run_pipeline() {  # WRAPPER
    rm -rf "$scratch/pl" && mkdir "$scratch/pl"
    wall $1 "$build/groundlab" --seed 1 --workdir "$scratch/pl" run --pipeline --cacla-runs 1
  }
  echo "pipeline (seed 1, one training run), wall seconds (synced / fsync disabled):"
  synced=$(run_pipeline env)
  unsynced=$(run_pipeline eatmydata)
  echo "  $synced s / $unsynced s"
fi
