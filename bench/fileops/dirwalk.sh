#!/usr/bin/env bash
# The properties window's directory walk beside du -sxb, on a generated tree
# of 200,000 files and on /usr, best of $ZX_BENCH_RUNS (default 5) each.
#   bench/fileops/dirwalk.sh BUILD_DIR
set -euo pipefail
build_dir="${1:?build dir}"
bin="$build_dir/bench/fileops/bench_dirwalk"
[ -x "$bin" ] || cmake --build "$build_dir" --target bench_dirwalk -j2 >/dev/null
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir dirwalk)"
runs="${ZX_BENCH_RUNS:-5}"
trap 'rm -rf "$work"' EXIT
# 20 x 10 directories of 1,000 files each, sizes 0 to 4,095 bytes.
python3 - "$work/t" <<'PY'
import os, sys
root = sys.argv[1]
n = 0
for a in range(20):
    for b in range(10):
        d = os.path.join(root, "a%02d" % a, "b%02d" % b)
        os.makedirs(d)
        for f in range(1000):
            with open(os.path.join(d, "f%04d" % f), "wb") as fh:
                fh.write(b"x" * (n % 4096))
            n += 1
PY
echo "dirwalk: properties walk beside du -sxb"
"$bin" "$work/t" "$runs"
"$bin" /usr "$runs"
