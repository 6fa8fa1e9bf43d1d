#!/usr/bin/env bash
# The speed of "groundlab sweep":
# - local: the wall time of a study (one variant x SEEDS seeds, one training
#   run each) with --jobs 2 against the same study with --jobs 1, i.e. its
#   tasks one after another (target: at most 0.6 of it on 2 cores);
# - with --slurm (a cluster reachable through SLURM_CONF, e.g. the one
#   bench/one_node_slurm.sh starts): the overhead of each array task, from
#   the controller's times (scontrol or sacct: submission, start, end; whole
#   seconds) and the task's marker (when the task began and when its result
#   was recorded).
#
#   bench/sweep_speed.sh [--build DIR] [--seeds N] [--slurm] [--out DIR]
#
# Run it on an otherwise idle machine: other load stretches both times.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"
seeds=4
slurm=0
out=$(mktemp -d)
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --seeds) seeds=$2; shift ;;
    --slurm) slurm=1 ;;
    --out) out=$2; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "sweep_speed.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$out"
list=$(seq -s, 1 "$seeds")
printf '{"name": "speed", "seeds": [%s], "pipeline": {"cacla_runs": 1}, "variants": {"written": {}}}\n' "$list" \
  >"$out/study.json"

wall() {  # wall seconds of a command
  local start end
  start=$(date +%s.%N)
  "$@" >>"$out/sweep.log" 2>&1 || { echo "sweep_speed.sh: $* failed, see $out/sweep.log" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
one=$(wall "$build/groundlab" sweep "$out/study.json" --dir "$out/jobs-1" --jobs 1)
echo "one task after another (--jobs 1): $one s for $seeds tasks"
two=$(wall "$build/groundlab" sweep "$out/study.json" --dir "$out/jobs-2" --jobs 2)
echo "two at once (--jobs 2):            $two s"
awk -v a="$two" -v b="$one" 'BEGIN { printf "ratio: %.2f (target <= 0.60)\n", a / b }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
cmp -s "$out/jobs-1/summary.json" "$out/jobs-2/summary.json" && echo "the two summaries are identical"

if [ "$slurm" = 1 ]; then
  : >"$out/sweep.log"
  s=$(wall "$build/groundlab" sweep "$out/study.json" --dir "$out/slurm" --engine slurm)
  echo "on Slurm: $s s for $seeds tasks"
  array=$(sed -n 's/.*submitted job array \([0-9]*\).*/\1/p' "$out/sweep.log" | head -1)
  # Per array task: submitted -> started -> task began -> recorded -> ended.
  epoch() { date -d "$1" +%s; }
  scontrol -o show job "$array" | tr ' ' '\n' | awk -F= '
    $1 == "ArrayTaskId" { task = $2 } $1 == "SubmitTime" { submit = $2 }
    $1 == "StartTime" { start = $2 } $1 == "EndTime" { end = $2; print task, submit, start, end }' |
    sort -n | while read -r task submit start end; do
      marker=$(ls "$out"/slurm/written/seed-*.done | sed -n "$((task + 1))p")
      began=$(sed 's/.*"started":\([0-9.]*\).*/\1/' "$marker")
      recorded=$(sed 's/.*"ended":\([0-9.]*\).*/\1/' "$marker")
      awk -v t="$task" -v su="$(epoch "$submit")" -v st="$(epoch "$start")" -v en="$(epoch "$end")" \
        -v b="$began" -v r="$recorded" 'BEGIN {
        printf "task %d: submission to start %.0f s, start to task began %.1f s, task %.1f s, recorded to job end %.1f s\n",
               t, st - su, b - st, r - b, en - r }'
    done
fi
