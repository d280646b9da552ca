#!/usr/bin/env bash
# Times the self-extractor stub beside the standard tools in the same run, on
# the same data (warm page cache for both sides):
#   a self-extractor of a 200 MB Zip of 2,000 files        beside unzip -q
#   the same, encrypted with AES-256 (7z)                   beside 7z x
#   bench/sfx/run.sh BUILD_DIR
# The self-extractors are put together as the program does: the stub, its
# options block, the archive with its offsets moved (zip -A).
# Data goes to a folder of its own under $ZX_BENCH_DIR (see ../workdir.sh); removed at the end.
set -euo pipefail
build_dir="${1:?build dir}"
stub="$build_dir/src/app/zxsfx"
[ -x "$stub" ] || { echo "build the zxsfx target first: $stub" >&2; exit 1; }
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir sfx)"
runs="${ZX_BENCH_RUNS:-3}"
trap 'rm -rf "$work"' EXIT

. "$(cd "$(dirname "$0")/.." && pwd)/pairs.sh"

echo "sfx: data in $work, best of $runs runs, $(nproc) cores"
# 2,000 files of 100 KB of text-like data (compresses to about 3/4).
mkdir -p "$work/data"
python3 - "$work/data" <<'PY'
import base64, os, sys
root = sys.argv[1]
for d in range(20):
    os.makedirs(f"{root}/d{d:02}", exist_ok=True)
    for f in range(100):
        with open(f"{root}/d{d:02}/f{f:03}.txt", "wb") as out:
            out.write(base64.b64encode(os.urandom(75 * 1024)))
PY
(cd "$work" && zip -qr plain.zip data && 7z a -tzip -mem=AES256 -psecret aes.zip data > /dev/null)

# stub + "ZXSFX1\0\0" + length + JSON + archive, then the offsets moved.
make_sfx() {
  python3 - "$stub" "$1" "$2" <<'PY'
import json, struct, sys
stub, zip_path, out = sys.argv[1:4]
opts = json.dumps({"overwrite": 1, "autoRun": True, "noSuccessMsg": True}).encode()
with open(out, "wb") as f:
    f.write(open(stub, "rb").read())
    f.write(b"ZXSFX1\0\0" + struct.pack("<I", len(opts)) + opts)
    f.write(open(zip_path, "rb").read())
PY
  chmod +x "$2"
  zip -qA "$2"
  unzip -tqq "$2" 2> /dev/null || 7z t -psecret "$2" > /dev/null
}
make_sfx "$work/plain.zip" "$work/plain-sfx"
make_sfx "$work/aes.zip" "$work/aes-sfx"
echo "plain.zip: $(du -sm "$work/plain.zip" | cut -f1) MB packed, $(du -sm "$work/data" | cut -f1) MB of files; stub $(stat -c %s "$stub") bytes"

read -r o t < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' env -i "$work/plain-sfx" -y -d "$work/out" -- \
  unzip -q "$work/plain.zip" -d "$work/out")
"$work/plain-sfx" -y -d "$work/check" > /dev/null
diff -r "$work/data" "$work/check/data" > /dev/null || { echo "extraction differs" >&2; exit 1; }
rm -rf "$work/check"
report "self-extractor, 200 MB Zip of 2,000 files" "$o" "$t" "unzip -q"

read -r o t < <(pair 'rm -rf "$work/out"; mkdir -p "$work/out"' sh -c "echo secret | env -i '$work/aes-sfx' -y -d '$work/out'" -- \
  7z x -y -psecret -o"$work/out" "$work/aes.zip")
echo secret | "$work/aes-sfx" -y -d "$work/check" > /dev/null
diff -r "$work/data" "$work/check/data" > /dev/null || { echo "AES extraction differs" >&2; exit 1; }
report "the same, AES-256 encrypted" "$o" "$t" "7z x"
