#!/usr/bin/env bash
# Editor benchmarks: our RTF reader and writer beside unrtf --text on the same
# 10 MB document, and our encodings beside iconv on the same 100 MB text.
#   bench/memo/run.sh BUILD_DIR
set -euo pipefail
build="${1:?build dir}"
bin="$build/bench/memo"
. "$(cd "$(dirname "$0")/.." && pwd)/workdir.sh"
work="$(bench_workdir memo)"
trap 'rm -rf "$work"' EXIT

# Wall-clock and CPU (user + system) milliseconds of a command; on a shared
# machine the CPU time is the fairer figure.
timed() {
  local out
  out=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -n 1 )
  awk -v t="$out" 'BEGIN { split(t, a, " "); printf "wall %6.0f ms  cpu %6.0f ms", a[1] * 1000, (a[2] + a[3]) * 1000 }'
}

echo "-- RTF: 10 MB written by a word processor (its body repeated)"
"$bin/bench_memo_rtf" --make "$work/big.rtf" 10
"$bin/bench_memo_rtf" "$work/big.rtf"
if command -v unrtf >/dev/null; then
  echo "unrtf --text (same file):                      $(timed unrtf --text "$work/big.rtf")"
  echo "unrtf --html (same file):                      $(timed unrtf --html "$work/big.rtf")"
else
  echo "unrtf is not installed"
fi

echo "-- Encodings: 100 MB of text"
"$bin/bench_memo_encoding" 100 "$work/text.utf8"
size=$(stat -c %s "$work/text.utf8")
iconv -f UTF-8 -t UTF-16LE "$work/text.utf8" >"$work/text.utf16"
# iconv figures with MB/s by wall and by CPU time, over the same MB of text.
rate() {
  awk -v b="$size" -v t="$1" 'BEGIN { split(t, a, " "); mb = b / 1048576;
    printf "cpu %6.0f ms %5.0f MB/s  (wall %6.0f ms)", a[5], mb / (a[5] / 1000), a[2] }'
}
best() {  # best of three
  local r b=""
  for _ in 1 2 3; do
    r=$(timed "$@")
    if [ -z "$b" ] || [ "$(echo "$r" | awk '{print $5}')" -lt "$(echo "$b" | awk '{print $5}')" ]; then b="$r"; fi
  done
  echo "$b"
}
echo "iconv UTF-8 -> UTF-16LE (same text)          $(rate "$(best iconv -f UTF-8 -t UTF-16LE "$work/text.utf8")")"
echo "iconv UTF-16LE -> UTF-8 (same text)          $(rate "$(best iconv -f UTF-16LE -t UTF-8 "$work/text.utf16")")"
echo "iconv UTF-8 -> WINDOWS-1252 (same text)      $(rate "$(best iconv -f UTF-8 -t WINDOWS-1252 "$work/text.utf8")")"

echo "-- Editor window: a 20 MB plain text of 350,000 lines, to the first screen and whole"
echo "   (ours offscreen, vim and mcedit on a pseudo-terminal; 5 runs interleaved, medians)"
"$bin/bench_memo_editor" --make-text "$work/t20.txt" 20
fs="$(cd "$(dirname "$0")" && pwd)/firstscreen.py"
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }
: >"$work/ours.txt"; : >"$work/vim.txt"; : >"$work/mc.txt"
for _ in 1 2 3 4 5; do
  "$bin/bench_memo_editor" open "$work/t20.txt" 2>/dev/null | grep '^ours' >>"$work/ours.txt" || true
  if command -v vim >/dev/null; then
    python3 "$fs" ZXFIRSTLINE "$(command -v vim)" -u NONE -n "$work/t20.txt" >>"$work/vim.txt" || true
  fi
  if command -v mcedit >/dev/null; then
    python3 "$fs" ZXFIRSTLINE "$(command -v mcedit)" "$work/t20.txt" >>"$work/mc.txt" || true
  fi
done
grep 'first screen' "$work/ours.txt" | sed 's/^/  /'
grep 'whole text' "$work/ours.txt" | sed 's/^/  /'
ours_first=$(grep 'first screen' "$work/ours.txt" | awk '{ print $5 }' | median)
ours_first_cpu=$(grep 'first screen' "$work/ours.txt" | awk '{ print $8 }' | median)
ours_whole_cpu=$(grep 'whole text' "$work/ours.txt" | awk '{ print $8 }' | median)
ours_rss=$(grep 'whole text' "$work/ours.txt" | sed 's/.*rss \([0-9]*\) MB.*/\1/' | median)
echo "ours   first screen: median wall $ours_first ms, cpu $ours_first_cpu ms; whole text cpu $ours_whole_cpu ms; rss $ours_rss MB"
for peer in vim mc; do
  [ -s "$work/$peer.txt" ] || { echo "$peer: not installed"; continue; }
  w=$(awk '{ print $2 }' "$work/$peer.txt" | median)
  c=$(awk '{ print $5 }' "$work/$peer.txt" | median)
  r=$(awk '{ print $8 }' "$work/$peer.txt" | median)
  name=$([ "$peer" = mc ] && echo mcedit || echo vim)
  echo "$name first screen (same file): median wall $w ms, cpu $c ms; rss $r MB;  ours/$name wall $(awk -v a="$ours_first" -v b="$w" 'BEGIN { if (b > 0) printf "%.2f", a / b }')"
done

echo "-- Editor window: 20 keys typed into a 50 MB text (ours offscreen; vim and mcedit echo on a pseudo-terminal)"
"$bin/bench_memo_editor" --make-text "$work/t50.txt" 50
"$bin/bench_memo_editor" type "$work/t50.txt" 2>/dev/null | grep '^ours'
if command -v vim >/dev/null; then
  echo "vim (same file):    $(python3 "$fs" --type 20 ZXFIRSTLINE "$(command -v vim)" -u NONE -n "$work/t50.txt" | tr '\n' ' ')"
fi
if command -v mcedit >/dev/null; then
  echo "mcedit (same file): $(python3 "$fs" --type 20 ZXFIRSTLINE "$(command -v mcedit)" "$work/t50.txt" | tr '\n' ' ')"
fi
rm -f "$work/t50.txt"

echo "-- Editor window: a 5 MB RTF"
"$bin/bench_memo_rtf" --make "$work/r5.rtf" 5
"$bin/bench_memo_editor" open "$work/r5.rtf" 2>/dev/null | grep '^ours'
if command -v unrtf >/dev/null; then
  echo "unrtf --text (same 5 MB RTF):                 $(timed unrtf --text "$work/r5.rtf")"
fi

echo "-- Editor window: Replace All of 100,000 matches in 10 MB (5 runs interleaved with sed, medians)"
"$bin/bench_memo_editor" --make-replace "$work/r10.txt" 10 100000
: >"$work/rep.txt"; : >"$work/sed.txt"
for _ in 1 2 3 4 5; do
  "$bin/bench_memo_editor" replace "$work/r10.txt" 2>/dev/null | grep '^ours' | tee -a "$work/rep.txt" | sed 's/^/  /'
  timed sed 's/needle/pin/g' "$work/r10.txt" >>"$work/sed.txt"; echo >>"$work/sed.txt"
done
rw=$(awk '{ print $8 }' "$work/rep.txt" | median); rc=$(awk '{ print $11 }' "$work/rep.txt" | median)
sw=$(awk 'NF { print $2 }' "$work/sed.txt" | median); sc=$(awk 'NF { print $5 }' "$work/sed.txt" | median)
echo "ours Replace All: median wall $rw ms, cpu $rc ms;  sed 's/needle/pin/g' (same file): median wall $sw ms, cpu $sc ms"

echo "-- Spelling: 1 MB of English text (the system's licence texts), en_US dictionary"
dict=/usr/share/hunspell/en_US
"$bin/bench_memo_spelling" --make "$work/english.txt" 1
ours=$("$bin/bench_memo_spelling" "$work/english.txt" "$dict")
echo "$ours" | sed '$d'
if command -v hunspell >/dev/null && [ -f "$dict.dic" ]; then
  hs_words=$(hunspell -i utf-8 -d "$dict" -l "$work/english.txt" | wc -l)
  hs_distinct=$(hunspell -i utf-8 -d "$dict" -l "$work/english.txt" | sort -u | wc -l)
  : >"$work/empty.txt"
  hs=$(timed hunspell -i utf-8 -d "$dict" -l "$work/english.txt")
  hs0=$(timed hunspell -i utf-8 -d "$dict" -l "$work/empty.txt")
  echo "hunspell -l (same file, $hs_words rejected, $hs_distinct distinct):"
  echo "  total                     $hs"
  echo "  on an empty file (start-up and dictionary load): $hs0"
  our_cpu=$(echo "$ours" | tail -n 1)
  hs_cpu=$(echo "$hs" | awk '{print $5}')
  awk -v a="$hs_cpu" -v b="$our_cpu" 'BEGIN { if (b > 0) printf "ratio hunspell -l / zarvex (total cpu): %.2f\n", a / b }'
else
  echo "hunspell or its en_US dictionary is not installed"
fi
