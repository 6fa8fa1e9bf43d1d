#!/usr/bin/env bash
# Builds the demo's programs (Release, no tests) of an earlier commit beside
# the working tree, so that a benchmark can run before and after on the same
# machine in one go. The commit is checked out in a temporary git worktree
# under DIR; its build directory is DIR/build, which is printed last.
#
#   bench/build_previous.sh COMMIT DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: bench/build_previous.sh COMMIT DIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$root" rev-parse --verify "$1^{commit}") || { echo "build_previous: no commit \"$1\"" >&2; exit 2; }
dir=$2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
if [ ! -e "$dir/src/.git" ]; then
  git -C "$root" worktree add --detach "$dir/src" "$commit" >&2
else
  git -C "$dir/src" checkout --detach "$commit" >&2
fi
{
  cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DGROUNDLAB_TESTS=OFF -DGROUNDLAB_BENCH=OFF &&
    cmake --build "$dir/build" -j "$(nproc)" --target groundlab groundlab-prepare groundlab-replay
} >"$dir/build.log" 2>&1 || { tail -n 20 "$dir/build.log" >&2; echo "build_previous: build of $commit failed" >&2; exit 1; }
echo "$dir/build"
