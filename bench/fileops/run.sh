#!/usr/bin/env bash
# Times our copy, move and delete engine beside cp, cp -r, mv and rm -rf in
# the same run, on the same data (warm page cache for both sides).
#   bench/fileops/run.sh BUILD_DIR
# Data goes to a folder of its own under $ZX_BENCH_DIR (see ../workdir.sh) and
# /dev/shm; both removed at the end.
set -euo pipefail
build_dir="${1:?build dir}"
bin="$build_dir/bench/fileops/fileops_bench"
[ -x "$bin" ] || { echo "build the benchmarks target first: $bin" >&2; exit 1; }
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir fileops)"
other="$(mktemp -d /dev/shm/zx-fileops-bench-XXXXXX)"
runs="${ZX_BENCH_RUNS:-5}"
# Parts (ZX_BENCH_ONLY, see ../pairs.sh): startup big tree tmpfs delete move dirwalk
trap 'rm -rf "$work" "$other"' EXIT

. "$(cd "$(dirname "$0")/.." && pwd)/pairs.sh"
pair_sync=1
pair_stat=median
report_width=36

echo "fileops: data in $work and $other, median of $runs runs, interleaved"
want big && head -c $((1024*1024*1024)) /dev/urandom > "$work/big.bin"
mkdir -p "$work/tree"
for d in $(seq -w 0 99); do
  mkdir -p "$work/tree/d$d"
  for f in $(seq -w 0 99); do head -c 4096 /dev/urandom > "$work/tree/d$d/f$f"; done
done
want big && cat "$work/big.bin" > /dev/null

mkdir -p "$work/out"
# Start-up of a separate program (Qt libraries, event loop, worker thread)
# is in every figure of ours below; this line shows its size.
echo x > "$work/tiny"
read -r s_us s_cp < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" copy "$work/tiny" "$work/out" -- cp "$work/tiny" "$work/out/")
report "start-up: copy a 2-byte file" "$s_us" "$s_cp" "cp"
# net NAME OURS THEIRS TOOL: a line less each side's start-up.
net() {
  report "$1" "$(awk -v a="$2" -v b="$s_us" 'BEGIN { print a - b }')" \
    "$(awk -v a="$3" -v b="$s_cp" 'BEGIN { print a - b }')" "$4"
}
if want big; then
read -r t_us t_cp < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" copy "$work/big.bin" "$work/out" -- cp "$work/big.bin" "$work/out/")
cmp -s "$work/big.bin" "$work/out/big.bin" || { echo "1 GiB copy differs" >&2; exit 1; }
report "copy one 1 GiB file" "$t_us" "$t_cp" "cp"
# The same less each program's own start-up (the start-up line): the
# copying alone, like with like.
net "  the same, net of start-up" "$t_us" "$t_cp" "cp"
rm -rf "$work/out"
fi

# Replacing: the destination already holds every file. Ours writes each
# copy as a file with no name yet and renames it over the old file once it
# is complete (on ext4 the kernel then writes the new data before the
# rename; elsewhere we sync it first); cp truncates the old file and writes
# into it.
if want big; then
mkdir -p "$work/out"
cp "$work/big.bin" "$work/out/"
read -r t_us t_cp < <(pair 'true' "$bin" replace "$work/big.bin" "$work/out" -- cp "$work/big.bin" "$work/out/")
cmp -s "$work/big.bin" "$work/out/big.bin" || { echo "1 GiB replace differs" >&2; exit 1; }
report "replace one 1 GiB file" "$t_us" "$t_cp" "cp"
rm -rf "$work/out"
fi

if want tree; then
read -r t_us t_cp < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" copy "$work/tree" "$work/out" -- cp -r "$work/tree" "$work/out/")
diff -r "$work/tree" "$work/out/tree" > /dev/null || { echo "tree copy differs" >&2; exit 1; }
report "copy 10,000 x 4 KiB in 100 dirs" "$t_us" "$t_cp" "cp -r"
net "  the same, net of start-up" "$t_us" "$t_cp" "cp -r"
read -r t_us t_cp < <(pair 'true' "$bin" replace "$work/tree" "$work/out" -- cp -r "$work/tree" "$work/out/")
diff -r "$work/tree" "$work/out/tree" > /dev/null || { echo "tree replace differs" >&2; exit 1; }
report "replace those 10,000 files" "$t_us" "$t_cp" "cp -r"
net "  the same, net of start-up" "$t_us" "$t_cp" "cp -r"
rm -rf "$work/out"
fi

# The same into tmpfs: without the disk's inode allocation (slow for a while
# after many deletions on ext4), this shows the engine's own cost.
if want tmpfs; then
read -r t_us t_cp < <(pair 'rm -rf "$other/out"; mkdir -p "$other/out"' "$bin" copy "$work/tree" "$other/out" -- cp -r "$work/tree" "$other/out/")
diff -r "$work/tree" "$other/out/tree" > /dev/null || { echo "tree copy to tmpfs differs" >&2; exit 1; }
report "copy that tree to tmpfs" "$t_us" "$t_cp" "cp -r"
rm -rf "$other/out"
fi

if want delete; then
read -r t_us t_rm < <(pair 'rm -rf "$work/del"; cp -r "$work/tree" "$work/del"' "$bin" delete "$work/del" -- rm -rf "$work/del")
[ ! -e "$work/del" ] || { echo "tree not deleted" >&2; exit 1; }
report "delete that tree" "$t_us" "$t_rm" "rm -rf"
net "  the same, net of start-up" "$t_us" "$t_rm" "rm -rf"
fi

if want move; then
read -r t_us t_mv < <(pair 'rm -rf "$work/mv" "$other/mv"; cp -r "$work/tree" "$work/mv"' "$bin" move "$work/mv" "$other" -- mv "$work/mv" "$other/")
report "move that tree to tmpfs" "$t_us" "$t_mv" "mv"
rm -rf "$work/mv"
"$bin" move "$work/tree" "$other"
[ ! -e "$work/tree" ] && [ -d "$other/tree/d99" ] || { echo "move incomplete" >&2; exit 1; }
fi

# The properties window's directory walk beside du -sxb.
if want dirwalk; then
  "$(dirname "$0")/dirwalk.sh" "$build_dir"
fi
