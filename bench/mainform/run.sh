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
