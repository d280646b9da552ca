#!/usr/bin/env bash
# Times our archive engine beside unzip, zip, bsdtar in the same run, on the
# same data (warm page cache for both sides):
#   extract a 500 MB Zip of 5,000 files    beside unzip -q
#   create it                               beside zip -qr
#   test it                                 beside unzip -tq
#   list a Zip of 100,000 entries           beside unzip -l
#   extract a RAR                           beside bsdtar -xf
#   bench/archives/run.sh BUILD_DIR
# Data goes to a folder of its own under $ZX_BENCH_DIR (see ../workdir.sh);
# removed at the end.
set -euo pipefail
build_dir="${1:?build dir}"
bin="$build_dir/bench/archives/archives_bench"
[ -x "$bin" ] || { echo "build the benchmarks target first: $bin" >&2; exit 1; }
here="$(cd "$(dirname "$0")" && pwd)"
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir archives)"
runs="${ZX_BENCH_RUNS:-5}"
# Parts (ZX_BENCH_ONLY, see ../pairs.sh): zip (extract, create, test) list rar tarballs
trap 'rm -rf "$work"' EXIT

. "$(cd "$(dirname "$0")/.." && pwd)/pairs.sh"
pair_stat=median

echo "archives: data in $work, median of $runs runs, interleaved, $(nproc) cores"
# Start-up of a separate program (Qt libraries and ours) is in every figure
# of ours below; this line shows its size, and the "net" lines take it off
# each side.
echo tiny > "$work/tiny.txt"
(cd "$work" && zip -q tiny.zip tiny.txt)
read -r s_o s_t < <(pair ':' "$bin" list "$work/tiny.zip" -- unzip -l "$work/tiny.zip")
report "start-up: list a Zip of 1 entry" "$s_o" "$s_t" "unzip -l"
net() {
  report "$1" "$(awk -v a="$2" -v b="$s_o" 'BEGIN { print a - b }')" \
    "$(awk -v a="$3" -v b="$s_t" 'BEGIN { print a - b }')" "$4"
}

if want zip; then
# 5,000 files of 100 KB of text-like data (compresses to about 3/4).
mkdir -p "$work/data"
python3 - "$work/data" <<'PY'
import base64, os, sys
root = sys.argv[1]
for d in range(50):
    os.makedirs(f"{root}/d{d:02}", exist_ok=True)
    for f in range(100):
        with open(f"{root}/d{d:02}/f{f:03}.txt", "wb") as out:
            out.write(base64.b64encode(os.urandom(75 * 1024)))
PY
(cd "$work" && zip -qr big.zip data)
echo "big.zip: $(du -sm "$work/big.zip" | cut -f1) MB packed, $(du -sm "$work/data" | cut -f1) MB of files"

read -r o t < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" extract "$work/big.zip" "$work/out" -- unzip -q "$work/big.zip" -d "$work/out")
diff -r "$work/data" "$work/out/data" > /dev/null || { echo "extraction differs" >&2; exit 1; }
report "extract 500 MB Zip of 5,000 files" "$o" "$t" "unzip -q"
rm -rf "$work/out"

read -r o t < <(pair 'rm -f "$work/ours.zip" "$work/theirs.zip"' "$bin" create "$work/ours.zip" "$work/data" -- \
  sh -c "cd '$work' && zip -qr '$work/theirs.zip' data")
unzip -tq "$work/ours.zip" > /dev/null || { echo "our archive does not test" >&2; exit 1; }
bsdtar -tf "$work/ours.zip" > /dev/null || { echo "bsdtar cannot read our archive" >&2; exit 1; }
(cd "$work" && zip -qr "$work/theirs.zip" data)
report "create it (deflate level 6)" "$o" "$t" "zip -qr"
net "  the same, net of start-up" "$o" "$t" "zip -qr"
echo "  sizes: ours $(stat -c %s "$work/ours.zip") bytes, zip $(stat -c %s "$work/theirs.zip") bytes"

read -r o t < <(pair ':' "$bin" test "$work/big.zip" -- unzip -tq "$work/big.zip")
report "test it" "$o" "$t" "unzip -tq"
rm -rf "$work/data" "$work/ours.zip" "$work/theirs.zip"
fi

if want list; then
python3 - "$work/many.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for i in range(100000):
        z.writestr(f"dir{i // 1000:03}/file{i:06}.txt", b"x")
PY
read -r o t < <(pair ':' "$bin" list "$work/many.zip" -- unzip -l "$work/many.zip")
report "list 100,000 entries (rows, sorted)" "$o" "$t" "unzip -l"
net "  the same, net of start-up" "$o" "$t" "unzip -l"
rm -f "$work/many.zip"
fi

if want rar; then
# A stored RAR 5 of 1,000 files of 100 KB (the only RAR this machine can write).
mkdir -p "$work/rarsrc"
items=()
for i in $(seq 0 999); do
  head -c 75000 /dev/urandom | base64 -w0 > "$work/rarsrc/f$i"
  items+=("d$((i / 100))/f$i.bin<$work/rarsrc/f$i")
done
python3 "$here/../../tests/archives/makerar.py" 5 "$work/big.rar" "${items[@]}"
read -r o t < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" extract-rar "$work/big.rar" "$work/out" -- bsdtar -xf "$work/big.rar" -C "$work/out")
[ "$(find "$work/out" -type f | wc -l)" = 1000 ] && cmp -s "$work/rarsrc/f999" "$work/out/d9/f999.bin" ||
  { echo "RAR extraction differs" >&2; exit 1; }
report "extract a 100 MB RAR of 1,000 files" "$o" "$t" "bsdtar -xf"
net "  the same, net of start-up" "$o" "$t" "bsdtar -xf"
rm -rf "$work/out" "$work/rarsrc" "$work/big.rar"
fi

if want tarballs; then
# Tarballs: 5,000 files of 100 KB again, packed by tar with gzip and xz.
mkdir -p "$work/data"
python3 - "$work/data" <<'PY'
import base64, os, sys
root = sys.argv[1]
for d in range(50):
    os.makedirs(f"{root}/d{d:02}", exist_ok=True)
    for f in range(100):
        with open(f"{root}/d{d:02}/f{f:03}.txt", "wb") as out:
            out.write(base64.b64encode(os.urandom(75 * 1024)))
PY
(cd "$work" && tar -czf big.tar.gz data && tar -cf - data | xz -T0 -1 > big.tar.xz)
echo "big.tar.gz: $(du -sm "$work/big.tar.gz" | cut -f1) MB, big.tar.xz: $(du -sm "$work/big.tar.xz" | cut -f1) MB"
for t in big.tar.gz big.tar.xz; do
  read -r o tt < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' "$bin" extract-any "$work/$t" "$work/out" -- tar -xf "$work/$t" -C "$work/out")
  diff -r "$work/data" "$work/out/data" > /dev/null || { echo "extraction of $t differs" >&2; exit 1; }
  report "extract 500 MB $t of 5,000 files" "$o" "$tt" "tar -xf"
done
rm -rf "$work/out" "$work/big.tar.gz" "$work/big.tar.xz"

read -r o t < <(pair 'rm -f "$work/ours.tar.zst" "$work/theirs.tar.zst"' "$bin" create-tzst "$work/ours.tar.zst" "$work/data" -- \
  sh -c "cd '$work' && tar --zstd -cf '$work/theirs.tar.zst' data")
tar --zstd -tf "$work/ours.tar.zst" > /dev/null || { echo "our .tar.zst does not read" >&2; exit 1; }
report "create a .tar.zst of it" "$o" "$t" "tar --zstd -cf"
(cd "$work" && tar --zstd -cf "$work/theirs.tar.zst" data)
echo "  sizes: ours $(stat -c %s "$work/ours.tar.zst") bytes, tar $(stat -c %s "$work/theirs.tar.zst") bytes"
rm -rf "$work/data" "$work/ours.tar.zst" "$work/theirs.tar.zst"

python3 - "$work/many.tar" <<'PY'
import io, sys, tarfile
with tarfile.open(sys.argv[1], "w") as t:
    for i in range(100000):
        ti = tarfile.TarInfo(f"dir{i // 1000:03}/file{i:06}.txt")
        ti.size = 1
        t.addfile(ti, io.BytesIO(b"x"))
PY
read -r o t < <(pair ':' "$bin" list-any "$work/many.tar" -- tar -tf "$work/many.tar")
report "list a tarball of 100,000 entries" "$o" "$t" "tar -tf"
fi
