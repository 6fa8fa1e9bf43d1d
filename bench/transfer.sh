#!/usr/bin/env bash
# Whether what the arm learns in the built-in world holds on the real
# simulator: for each seed, a fresh workspace and RUNS training runs of key
# "l" (300 episodes each) in the built-in world, then key "m" (the nine
# greedy replay episodes, seed 7) in a copy of the workspace on the built-in
# world and in another on the real simulator, started here headless on
# loopback (its own name server, Xvfb and iCub_SIM, stopped at the end).
# Run k of seed S runs with --seed 100 * S + k.
#
#   bench/transfer.sh --build DIR [--runs N] [--learner FILE] [--out DIR] SEED...
#
# DIR is a build made with YARP (docs/real-simulator.md) and iCub_SIM, Xvfb
# and YARP's programs must be on PATH (. /opt/rsim/real-simulator.env).
# Writes OUT/seed-S/{builtin,real}/ (the workspaces, key m's output in
# m.log) and OUT/table.md: per command the reward per step (the episode's
# reward sum over its 100 steps) on each world and the gap, per seed and
# their mean. It takes long (RUNS runs of key "l" and about 4 minutes of the
# simulator per seed); it is not a test.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="" runs=20 learner="" out="$root/bench-out/transfer"
seeds=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --runs) runs=$2; shift ;;
    --learner) learner=$(readlink -f "$2"); shift ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
    *) seeds+=("$1") ;;
  esac
  shift
done
[ -n "$build" ] || { echo "transfer: --build DIR (a build with YARP) is needed" >&2; exit 2; }
[ ${#seeds[@]} -gt 0 ] || seeds=(901 902 903)
for p in iCub_SIM Xvfb yarpserver yarp; do
  command -v "$p" >/dev/null || { echo "transfer: $p is not on PATH (source the real simulator's env file)" >&2; exit 2; }
done
export OPENBLAS_NUM_THREADS=1
learner_option=()
[ -z "$learner" ] || learner_option=(--learner "$learner")
mkdir -p "$out"
out=$(readlink -f "$out")

# The simulator, private to this script: a name server on its own
# configuration, a virtual display, the simulator; all stopped on exit.
sim_dir=$(mktemp -d)
pids=()
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$sim_dir"; }
trap stop_all EXIT
export YARP_IP=127.0.0.1 YARP_CONFIG_HOME="$sim_dir/config" YARP_DATA_HOME="$sim_dir/data"
port=$((20000 + 1000 * ($$ % 40)))
yarp conf 127.0.0.1 "$port" >/dev/null
yarpserver --read --socket "$port" >"$sim_dir/yarpserver.log" 2>&1 &
pids+=($!)
display=":$((100 + $$ % 100))"
Xvfb "$display" -screen 0 1280x1024x24 +extension GLX -nolisten tcp >"$sim_dir/xvfb.log" 2>&1 &
pids+=($!)
sleep 2
DISPLAY=$display iCub_SIM >"$sim_dir/simulator.log" 2>&1 </dev/null &
pids+=($!)
for _ in $(seq 1 150); do
  if echo "world get rhand" | timeout 10 yarp rpc /icubSim/world 2>/dev/null | grep -q "^Response: [-0-9]"; then break; fi
  sleep 2
done
echo "world get rhand" | timeout 10 yarp rpc /icubSim/world 2>/dev/null | grep -q "^Response: [-0-9]" ||
  { echo "transfer: the simulator did not come up (log: $sim_dir/simulator.log)" >&2; exit 1; }

names=("point left" "point middle" "point right" "touch left" "touch middle" "touch right" "push left" "push middle" "push right")
for seed in "${seeds[@]}"; do
  dir="$out/seed-$seed"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$build/groundlab-prepare" workspace "$dir/builtin" >"$dir/prepare.log"
  for run in $(seq 1 "$runs"); do
    "$build/groundlab" --seed $((100 * seed + run)) "${learner_option[@]}" --workdir "$dir/builtin" --no-windows \
      run cacla-train >"$dir/train-$run.log" 2>&1
  done
  cp -a "$dir/builtin" "$dir/real"
  for world in builtin real; do
    backend=$world
    [ "$world" = real ] && backend=yarp
    "$build/groundlab" --seed 7 --world "$backend" --workdir "$dir/$world" --no-windows run cacla-replay \
      >"$dir/$world/m.log" 2>&1 || { echo "transfer: key m failed on $world (log: $dir/$world/m.log)" >&2; exit 1; }
  done
  echo "seed $seed: trained $runs runs, replayed on both worlds"
done

# The table: reward per step (sum over the 100 steps of the greedy episode).
{
  echo "| command | $(for s in "${seeds[@]}"; do printf 'seed %s built-in / real | ' "$s"; done)mean built-in | mean real | gap |"
  echo "|---|$(for s in "${seeds[@]}"; do printf -- '---|'; done)---|---|---|"
  for e in $(seq 0 8); do
    row="| ${names[$e]} |"
    sb=0 sr=0
    for seed in "${seeds[@]}"; do
      b=$(awk -v e="$e" 'NR == e + 1 { printf "%.3f", $3 / 100 }' "$out/seed-$seed/builtin/m2/reward.txt")
      r=$(awk -v e="$e" 'NR == e + 1 { printf "%.3f", $3 / 100 }' "$out/seed-$seed/real/m2/reward.txt")
      row="$row $b / $r |"
      sb=$(awk -v a="$sb" -v b="$b" 'BEGIN { print a + b }')
      sr=$(awk -v a="$sr" -v b="$r" 'BEGIN { print a + b }')
    done
    n=${#seeds[@]}
    row="$row $(awk -v s="$sb" -v n="$n" 'BEGIN { printf "%.3f", s / n }') | $(awk -v s="$sr" -v n="$n" 'BEGIN { printf "%.3f", s / n }') | $(awk -v a="$sr" -v b="$sb" -v n="$n" 'BEGIN { printf "%+.3f", (a - b) / n }') |"
    echo "$row"
  done
} >"$out/table.md"
cat "$out/table.md"
