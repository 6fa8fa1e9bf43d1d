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
# Writes OUT/seed-S/{trained,builtin,real}/ (the workspace after training,
# and copies of it after key m on each world, with key m's output in m.log)
# and OUT/table.md: per command and per action the reward per step (the
# episode's reward sum over its 100 steps) on each world and the gap, per
# seed and their mean, and the touch episodes whose index fingertip met the
# unmoved target on each world. It takes long (RUNS runs of key "l" per seed,
# then about 10 minutes of the simulator per seed); it is not a test.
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
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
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

# Training and the built-in replays first: the simulator, which takes most
# of two cores even when idle, runs only for the real replays.
for seed in "${seeds[@]}"; do
  dir="$out/seed-$seed"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$build/groundlab-prepare" workspace "$dir/builtin" >"$dir/prepare.log"
  for run in $(seq 1 "$runs"); do
    "$build/groundlab" --seed $((100 * seed + run)) "${learner_option[@]}" --workdir "$dir/builtin" --no-windows \
      run cacla-train >"$dir/train-$run.log" 2>&1
  done
  cp -a "$dir/builtin" "$dir/trained"
  "$build/groundlab" --seed 7 --world builtin --workdir "$dir/builtin" --no-windows run cacla-replay \
    >"$dir/builtin/m.log" 2>&1 || { echo "transfer: key m failed on the built-in world (log: $dir/builtin/m.log)" >&2; exit 1; }
  echo "seed $seed: trained $runs runs, replayed on the built-in world"
done

# The simulator, private to this script: a name server on its own
# configuration, a virtual display, the simulator; all stopped on exit.
sim_dir=$(mktemp -d)
pids=()
sim_pid=""
stop_all() { for p in "${pids[@]}" $sim_pid; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; rm -rf "$sim_dir"; }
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
# (Re)starts the simulator and waits until it answers.
simulator_start() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  DISPLAY=$display iCub_SIM >>"$sim_dir/simulator.log" 2>&1 </dev/null &
  sim_pid=$!
  for _ in $(seq 1 150); do
    if echo "world get rhand" | timeout 10 yarp rpc /icubSim/world 2>/dev/null | grep -q "^Response: [-0-9]"; then return 0; fi
    sleep 2
  done
  echo "transfer: the simulator did not come up (log: $sim_dir/simulator.log)" >&2
  exit 1
}
simulator_start

# The simulator fails by itself now and then (ODE errors in its own
# threads); a replay that lost it runs again on a fresh one, at most twice.
for seed in "${seeds[@]}"; do
  dir="$out/seed-$seed"
  for attempt in 1 2 3; do
    rm -rf "$dir/real"
    cp -a "$dir/trained" "$dir/real"
    if "$build/groundlab" --seed 7 --world yarp --workdir "$dir/real" --no-windows run cacla-replay \
      >"$dir/real/m.log" 2>&1; then break; fi
    if ! grep -q "ERROR: no reply from the simulator\|ERROR: no control board" "$dir/real/m.log" || [ "$attempt" = 3 ]; then
      echo "transfer: key m failed on the real simulator (log: $dir/real/m.log)" >&2
      exit 1
    fi
    echo "seed $seed: the simulator was lost (attempt $attempt); starting it again"
    simulator_start
  done
  echo "seed $seed: replayed on the real simulator"
done

# The tables: reward per step (sum over the 100 steps of the greedy
# episode) per command and per action, and the touch episodes whose index
# fingertip met the unmoved target (key m's record, light_touches).
python3 - "$out" "${seeds[@]}" >"$out/table.md" <<'PY'
import json, sys
out, seeds = sys.argv[1], sys.argv[2:]
names = ["point left", "point middle", "point right", "touch left", "touch middle", "touch right",
         "push left", "push middle", "push right"]
def per_step(seed, world):
    with open(f"{out}/seed-{seed}/{world}/m2/reward.txt") as f:
        return [float(line.split()[2]) / 100 for line in f if line.strip()]
def touches(seed, world):
    found = None
    with open(f"{out}/seed-{seed}/{world}/results.jsonl") as f:
        for line in f:
            r = json.loads(line)
            if r.get("key") == "m": found = r["figures"].get("light_touches")
    return found or []
b = {s: per_step(s, "builtin") for s in seeds}
r = {s: per_step(s, "real") for s in seeds}
n = len(seeds)
print("| command | " + "".join(f"seed {s} built-in / real | " for s in seeds) + "mean built-in | mean real | gap |")
print("|---|" + "---|" * n + "---|---|---|")
for e, name in enumerate(names):
    mb, mr = sum(b[s][e] for s in seeds) / n, sum(r[s][e] for s in seeds) / n
    print(f"| {name} | " + "".join(f"{b[s][e]:.3f} / {r[s][e]:.3f} | " for s in seeds) + f"{mb:.3f} | {mr:.3f} | {mr - mb:+.3f} |")
for a, action in enumerate(["point", "touch", "push"]):
    mb = sum(b[s][3 * a + l] for s in seeds for l in range(3)) / (3 * n)
    mr = sum(r[s][3 * a + l] for s in seeds for l in range(3)) / (3 * n)
    print(f"| **{action}** | " + "| " * n + f"{mb:.3f} | {mr:.3f} | {mr - mb:+.3f} |")
print()
print("Touch episodes in which the index fingertip met the target before it moved (left, middle, right):")
print()
print("| seed | built-in | real |")
print("|---|---|---|")
tb = tr = 0
for s in seeds:
    xb, xr = touches(s, "builtin"), touches(s, "real")
    tb += sum(bool(x) for x in xb)
    tr += sum(bool(x) for x in xr)
    show = lambda xs: " ".join("yes" if x else "no" for x in xs) or "-"
    print(f"| {s} | {show(xb)} | {show(xr)} |")
print(f"| all | {tb} of {3 * n} | {tr} of {3 * n} |")
PY
cat "$out/table.md"
