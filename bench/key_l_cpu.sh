#!/usr/bin/env bash
# CPU seconds of one training run of key "l" (300 episodes) on the built-in
# world, from a fresh workspace, for each seed given (default 1 2 3), and
# the number of learning steps the run made. User plus system time of the
# process, so that other load on the machine counts as little as possible.
#
# With --before COMMIT (or --before-build DIR, programs already built) the
# same runs are made with that commit's programs too, built beside this tree
# (bench/build_previous.sh), alternating run for run so that both see the
# same load; then the ratio after / before per seed and overall, and whether
# each seed made the same learning steps and printed the same lines.
#
#   bench/key_l_cpu.sh [--build DIR] [--before COMMIT | --before-build DIR] [--repeat N] [SEED...]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release" before_commit="" before_build="" repeat=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --before) before_commit=$2; shift 2 ;;
    --before-build) before_build=$2; shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || set -- 1 2 3
. "$root/bench/before_after.sh"

# run BUILD SEED NAME: one run; leaves NAME.cpu, NAME.steps and NAME.out in the scratch directory.
run() {
  local b=$1 seed=$2 name=$3
  rm -rf "$scratch/ws"
  "$b/groundlab-prepare" workspace "$scratch/ws" >/dev/null
  printf 'l\nq\n' >"$scratch/keys"
  /usr/bin/time -f '%U %S' -o "$scratch/time" \
    "$b/groundlab" --seed "$seed" --workdir "$scratch/ws" --world builtin --no-windows <"$scratch/keys" >"$scratch/$name.out"
  awk '{ printf "%.2f", $1 + $2 }' "$scratch/time" >"$scratch/$name.cpu"
  grep -c 'r_tn: ' "$scratch/$name.out" >"$scratch/$name.steps" || true
}

total=0 total_before=0 n=0
for seed in "$@"; do
  for r in $(seq "$repeat"); do
    if [ -n "$before_build" ]; then
      run "$before_build" "$seed" before
      run "$build" "$seed" after
      same=no
      cmp -s "$scratch/before.out" "$scratch/after.out" && same=yes
      cb=$(cat "$scratch/before.cpu")
      ca=$(cat "$scratch/after.cpu")
      echo "seed $seed: before $cb s, after $ca s CPU for 300 episodes (ratio $(awk -v a="$ca" -v b="$cb" 'BEGIN { printf "%.2f", a / b }')), $(cat "$scratch/after.steps") learning steps, output identical: $same"
      total_before=$(awk -v a="$total_before" -v b="$cb" 'BEGIN { print a + b }')
    else
      run "$build" "$seed" after
      ca=$(cat "$scratch/after.cpu")
      echo "seed $seed: $ca s CPU for 300 episodes, $(cat "$scratch/after.steps") learning steps"
    fi
    total=$(awk -v a="$total" -v b="$ca" 'BEGIN { print a + b }')
    n=$((n + 1))
  done
done
if [ -n "$before_build" ]; then
  awk -v t="$total" -v b="$total_before" -v n="$n" \
    'BEGIN { printf "mean: before %.2f s, after %.2f s CPU per 300 episodes; ratio %.2f\n", b / n, t / n, t / b }'
else
  awk -v t="$total" -v n="$n" 'BEGIN { printf "mean: %.2f s CPU per 300 episodes\n", t / n }'
fi
