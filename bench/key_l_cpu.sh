#!/usr/bin/env bash
# CPU seconds of one training run of key "l" (300 episodes) on the built-in
# world, from a fresh workspace, for each seed given (default 1 2 3), and
# the number of learning steps the run made. User plus system time of the
# process, so that other load on the machine counts as little as possible.
#
#   bench/key_l_cpu.sh [--build DIR] [SEED...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
if [ "${1:-}" = --build ]; then build=$2; shift 2; fi
[ $# -gt 0 ] || set -- 1 2 3
export OPENBLAS_NUM_THREADS=1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

total=0
for seed in "$@"; do
  rm -rf "$scratch/ws"
  "$build/groundlab-prepare" workspace "$scratch/ws" >/dev/null
  printf 'l\nq\n' >"$scratch/keys"
  /usr/bin/time -f '%U %S' -o "$scratch/time" \
    "$build/groundlab" --seed "$seed" --workdir "$scratch/ws" --world builtin --no-windows <"$scratch/keys" >"$scratch/out"
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$scratch/time")
  steps=$(grep -c 'r_tn: ' "$scratch/out" || true)
  echo "seed $seed: $cpu s CPU for 300 episodes, $steps learning steps"
  total=$(awk -v a="$total" -v b="$cpu" 'BEGIN { print a + b }')
done
awk -v t="$total" -v n=$# 'BEGIN { printf "mean: %.1f s CPU per 300 episodes\n", t / n }'
