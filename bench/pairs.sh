# Timing our command beside a standard tool's, sourced by the benchmark
# scripts. Set `runs` first; set `pair_sync=1` to flush the disk before each
# timed run (copies whose cost is the writing).
now() { date +%s.%N; }
# pair PREP OURS... -- THEIRS...: runs both $runs times, alternating, each
# after an untimed PREP; prints "best_ours best_theirs", or with
# pair_stat=median the medians of the runs.
pair() {
  local prep="$1"; shift
  local ours=() theirs=()
  while [ "$1" != "--" ]; do ours+=("$1"); shift; done
  shift
  theirs=("$@")
  local bo="" bt="" t0 t1 t
  local all_o=() all_t=()
  for _ in $(seq "$runs"); do
    for side in theirs ours; do
      eval "$prep"
      [ "${pair_sync:-0}" = 1 ] && sync
      t0=$(now)
      if [ $side = ours ]; then "${ours[@]}" > /dev/null; else "${theirs[@]}" > /dev/null; fi
      t1=$(now)
      t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
      if [ $side = ours ]; then all_o+=("$t"); else all_t+=("$t"); fi
      if [ $side = ours ]; then
        if [ -z "$bo" ] || awk -v t="$t" -v b="$bo" 'BEGIN { exit !(t < b) }'; then bo=$t; fi
      else
        if [ -z "$bt" ] || awk -v t="$t" -v b="$bt" 'BEGIN { exit !(t < b) }'; then bt=$t; fi
      fi
    done
  done
  if [ "${pair_stat:-best}" = median ]; then
    echo "$(median "${all_o[@]}") $(median "${all_t[@]}")"
  else
    echo "$bo $bt"
  fi
}
# want KEY: whether the part named KEY is to run (ZX_BENCH_ONLY, when set,
# is an extended regular expression of the parts to run; all run without it).
want() {
  [ -z "${ZX_BENCH_ONLY:-}" ] || printf '%s' "$1" | grep -qiE "$ZX_BENCH_ONLY"
}
# median T...: the middle value (the mean of the two middle ones for an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# report NAME OURS THEIRS TOOL: one line, with the ratio; `report_width`
# (default 40) is the width of the name column.
report() {
  awk -v n="$1" -v o="$2" -v t="$3" -v tool="$4" -v w="${report_width:-40}" \
    'BEGIN { printf "%-*s ours %7.3f s   %-10s %7.3f s   ratio %.2f\n", w, n, o, tool, t, o / t }'
}
