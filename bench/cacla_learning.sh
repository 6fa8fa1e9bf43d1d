#!/usr/bin/env bash
# The long learning measurement of the arm on the built-in world: for each
# seed, a fresh workspace and RUNS training runs of key "l" (300 episodes
# each), then the replay of the nine commands by groundlab-replay (when it is
# built). Run k of seed S runs with --seed 100 * S + k.
#
# Per block of 300 episodes (one run) it reports the mean reward per learning
# step for each action: the sum of the step rewards of that action's episodes
# over the number of their steps, read from the learner's console lines.
#
#   bench/cacla_learning.sh [--build DIR] [--runs N] [--out DIR] SEED...
#
# Writes OUT/seed-S/blocks.txt ("block action episodes steps reward_sum"),
# OUT/seed-S/replay.txt (groundlab-replay's nine lines) and OUT/table.md.
# It takes long (about 20 runs x 3 seeds of key "l"); it is not a test.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
runs=20
out="$root/bench-out/cacla-learning"
seeds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --runs) runs=$2; shift ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,16p' "$0"; exit 0 ;;
    *) seeds+=("$1") ;;
  esac
  shift
done
[ ${#seeds[@]} -gt 0 ] || seeds=(7 11 23)
export OPENBLAS_NUM_THREADS=1

for seed in "${seeds[@]}"; do
  dir="$out/seed-$seed"
  ws="$dir/workspace"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$build/groundlab-prepare" workspace "$ws" >"$dir/prepare.log"
  : >"$dir/blocks.txt"
  for run in $(seq 1 "$runs"); do
    start=$(date +%s.%N)
    # Console lines: "N COMMAND: action location" opens an episode, every
    # learning step ends with "r_tn: VALUE".
    printf 'l\nq\n' | "$build/groundlab" --seed $((100 * seed + run)) --workdir "$ws" --world builtin --no-windows |
      awk -v block="$run" '
        / COMMAND: / { a = $3; episodes[a]++ }
        /r_tn: / { for (i = 1; i <= NF; i++) if ($i == "r_tn:") { sum[a] += $(i + 1); steps[a]++ } }
        END { for (x in episodes) printf "%d %s %d %d %.6f\n", block, x, episodes[x], steps[x], sum[x] }' \
      >>"$dir/blocks.txt"
    echo "seed $seed run $run/$runs: $(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }') s"
  done
  if [ -x "$build/groundlab-replay" ]; then
    (cd "$ws" && "$build/groundlab-replay" >"$dir/replay.txt")
  fi
done

# The table: per block, the mean step reward of point, touch and push for
# every seed.
{
  printf '| block |'
  for seed in "${seeds[@]}"; do printf ' point %s | touch %s | push %s |' "$seed" "$seed" "$seed"; done
  printf '\n|---|'
  for seed in "${seeds[@]}"; do printf -- '---|---|---|'; done
  printf '\n'
  for run in $(seq 1 "$runs"); do
    printf '| %d |' "$run"
    for seed in "${seeds[@]}"; do
      for action in point touch push; do
        awk -v b="$run" -v a="$action" '$1 == b && $2 == a { s += $5; n += $4 }
          END { if (n) printf " %+.3f |", s / n; else printf " - |" }' "$out/seed-$seed/blocks.txt"
      done
    done
    printf '\n'
  done
  for seed in "${seeds[@]}"; do
    if [ -f "$out/seed-$seed/replay.txt" ]; then
      printf '\nReplay, seed %s:\n\n```\n' "$seed"
      cat "$out/seed-$seed/replay.txt"
      printf '```\n'
    fi
  done
} >"$out/table.md"
cat "$out/table.md"
