#!/usr/bin/env bash
# Side by side: two outputs of bench/cacla_learning.sh (before and after a
# change of the world). Per block of 300 episodes, the mean reward per
# learning step of each action, pooled over the seeds (sum of the step
# rewards over the number of steps), and in brackets the lowest and highest
# of the seeds; then the replay's reward sums and final hand distances.
#
#   bench/cacla_learning_compare.sh BEFORE_DIR AFTER_DIR
set -euo pipefail
before=$1
after=$2

seeds_of() { ls -d "$1"/seed-* | sed 's/.*seed-//' | sort -n | tr '\n' ' '; }

cell() {  # DIR BLOCK ACTION
  cat "$1"/seed-*/blocks.txt 2>/dev/null | awk -v b="$2" -v a="$3" '
    FILENAME != "" && $1 == b && $2 == a { s += $5; n += $4; k++; m = $5 / $4
      if (k == 1 || m < lo) lo = m; if (k == 1 || m > hi) hi = m }
    END { if (n) printf "%+.3f (%+.2f..%+.2f)", s / n, lo, hi; else printf "-" }'
}

echo "Seeds before: $(seeds_of "$before"); after: $(seeds_of "$after")"
echo
echo "| block | point before | point after | touch before | touch after | push before | push after |"
echo "|---|---|---|---|---|---|---|"
blocks=$(cat "$before"/seed-*/blocks.txt "$after"/seed-*/blocks.txt | awk '{ print $1 }' | sort -n | uniq)
for b in $blocks; do
  printf '| %s |' "$b"
  for a in point touch push; do printf ' %s | %s |' "$(cell "$before" "$b" "$a")" "$(cell "$after" "$b" "$a")"; done
  printf '\n'
done

echo
echo "Replay after the last block: reward sum / final hand-to-target distance (m) per seed"
echo
printf '| episode |'
for s in $(seeds_of "$before"); do printf ' before %s |' "$s"; done
for s in $(seeds_of "$after"); do printf ' after %s |' "$s"; done
printf '\n|---|'
for s in $(seeds_of "$before") $(seeds_of "$after"); do printf -- '---|'; done
printf '\n'
for episode in "point left" "point middle" "point right" "touch left" "touch middle" "touch right" \
  "push left" "push middle" "push right"; do
  printf '| %s |' "$episode"
  for dir in "$before" "$after"; do
    for s in $(seeds_of "$dir"); do
      awk -v e="$episode" '$1 " " $2 == e { printf " %.1f / %.3f |", $5, $8; found = 1 }
        END { if (!found) printf " - |" }' "$dir/seed-$s/replay.txt" 2>/dev/null || printf ' - |'
    done
  done
  printf '\n'
done
