#!/usr/bin/env bash
# bench/shell/run.sh BUILD_DIR [starts]
# Time from a start until the started program runs: ours beside setsid -f
# (a program) and gio open (a document through the default application).
set -euo pipefail
build_dir="${1:?build dir}"
starts="${2:-100}"
prog="$build_dir/bench/shell/bench_shell_launch"
[ -x "$prog" ] || cmake --build "$build_dir" --target bench_shell_launch -j2 >/dev/null
"$prog" "$starts"
