# The benchmarks' data folder, sourced by the benchmark scripts.
#
# ZX_BENCH_DIR has one meaning for every benchmark: a parent folder under
# which each benchmark makes a folder of its own and, at the end, removes
# that folder and nothing else. Without it: /work/benchdata where /work
# exists, otherwise the system's temporary folder.
#
#   work="$(bench_workdir NAME)"; trap 'rm -rf "$work"' EXIT
bench_parent() {
  local p="${ZX_BENCH_DIR:-}"
  if [ -z "$p" ]; then
    if [ -d /work ]; then p=/work/benchdata; else p="${TMPDIR:-/tmp}"; fi
  fi
  mkdir -p "$p"
  printf '%s\n' "$p"
}
# Makes a new, empty folder for the benchmark NAME under the parent and
# prints its path.
bench_workdir() {
  mktemp -d "$(bench_parent)/zx-bench-${1:?name}-XXXXXX"
}
