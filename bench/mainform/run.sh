#!/usr/bin/env bash
# Listing, painting, re-listing and sorting of a 100,000-entry directory;
# following changes in it in place.
set -euo pipefail
build="${1:?build dir}"
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir listing)"
trap 'rm -rf "$work"' EXIT
dir="$work/listing"
"$build/bench/mainform/bench_listing" "$dir" 100000
"$build/bench/mainform/bench_deltas" "$dir" 100000
# Panels at scale in the real window (memory in a process of its own each).
"$build/bench/mainform/bench_scale" memory "$dir" 100000
"$build/bench/mainform/bench_scale" screen "$dir" 100000
"$build/bench/mainform/bench_scale" share "$dir" 100000
"$build/bench/mainform/bench_scale" change "$dir" 100000
# A million entries (made once here, removed with the rest).
"$build/bench/mainform/bench_scale" memory "$work/million" 1000000
"$build/bench/mainform/bench_scale" screen "$work/million" 1000000
