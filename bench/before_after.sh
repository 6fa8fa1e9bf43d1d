# Sourced by the before/after benchmarks: a scratch directory removed at
# exit and, with before_commit set, that commit's programs built beside this
# tree (bench/build_previous.sh) into before_build. Expects root,
# before_commit and before_build to be set.
export OPENBLAS_NUM_THREADS=1
scratch=$(mktemp -d)
before_after_cleanup() {
  [ -z "$before_commit" ] || git -C "$root" worktree remove --force "$scratch/previous/src" 2>/dev/null || true
  rm -rf "$scratch"
}
trap before_after_cleanup EXIT
if [ -n "$before_commit" ]; then
  echo "building $before_commit beside this tree ..."
  before_build=$("$root/bench/build_previous.sh" "$before_commit" "$scratch/previous")
fi
