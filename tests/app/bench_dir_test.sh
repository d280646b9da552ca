#!/usr/bin/env bash
# ZX_BENCH_DIR is a parent folder: each benchmark makes a folder of its own
# under it and removes only that. A folder of the user's given as
# ZX_BENCH_DIR keeps every file it had. Stand-in benchmark programs record
# where they were told to work.
set -u
here="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1" >&2; fail=1; fi; }

build="$tmp/build"
mkdir -p "$build/bench/mainform"
for b in bench_listing bench_deltas; do
  cat >"$build/bench/mainform/$b" <<FAKE
#!/usr/bin/env bash
echo "\$1" >>"$tmp/told"
mkdir -p "\$1" && touch "\$1/File_1.txt"
FAKE
  chmod +x "$build/bench/mainform/$b"
done

data="$tmp/My Data"
mkdir -p "$data/photos"
echo precious >"$data/keep.txt"
ZX_BENCH_DIR="$data" "$here/bench/mainform/run.sh" "$build" >/dev/null
check "the user's file is kept" '[ "$(cat "$data/keep.txt" 2>/dev/null)" = precious ]'
check "the user's folder is kept" '[ -d "$data/photos" ]'
check "nothing is left behind" '[ "$(ls -A "$data" | sort | tr "\n" " ")" = "keep.txt photos " ]'
told="$(head -n 1 "$tmp/told" 2>/dev/null)"
check "the benchmark worked in a folder of its own below the parent" \
  '[ -n "$told" ] && [ "$told" != "$data" ] && case "$told" in "$data"/*) true ;; *) false ;; esac'

# The helper: a new folder per call, under the parent, created when missing.
# shellcheck source=/dev/null
. "$here/bench/workdir.sh"
a="$(ZX_BENCH_DIR="$tmp/new parent" bench_workdir x)"
b="$(ZX_BENCH_DIR="$tmp/new parent" bench_workdir x)"
check "a folder of its own each time" '[ -d "$a" ] && [ -d "$b" ] && [ "$a" != "$b" ]'
check "under the parent" 'case "$a" in "$tmp/new parent"/*) true ;; *) false ;; esac'
check "empty" '[ -z "$(ls -A "$a")" ]'

# Every script that takes a data folder takes it through the helper.
for s in "$here"/bench/*/*.sh; do
  if grep -q 'BENCH_TMP\|${ZX_BENCH_DIR' "$s"; then
    echo "FAIL: $s reads the data folder itself" >&2; fail=1
  fi
done
exit $fail
