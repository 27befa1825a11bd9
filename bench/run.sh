#!/usr/bin/env bash
# make bench: builds a release pl0 and the C equivalents, checks that each
# program's C and Lua 5.4 equivalents print the same run output, then times
# them side by side with output to a file, several runs each after a warm-up
# (hyperfine when installed, else bench/timer), and prints medians and
# ratios: pl0 / C, and Lua / pl0 (how many times faster than Lua pl0 is).
# With PL0_BASELINE=path/to/an/older/pl0, that program is timed in the same
# run too, and the table gains its time and pl0/base: a change's cost or
# gain, measured side by side.
#   bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
pl0=$PWD/build/release/pl0
timer=$PWD/build/release/bench/bench_timer
work=$PWD/build/release/bench-work
rm -rf "$work"
mkdir -p "$work"
cc=${CC:-cc}
use_hyperfine=0
command -v hyperfine >/dev/null && use_hyperfine=1
lua=$(command -v lua5.4 || true)
[ -n "$lua" ] || echo "lua5.4 is not installed (make bench-deps): no Lua column" >&2

# median wall seconds of a shell command, by hyperfine
hf_median() {
  hyperfine -N --warmup 1 --runs "$runs" --export-csv "$work/hf.csv" "$1" >/dev/null 2>&1 ||
    hyperfine --warmup 1 --runs "$runs" --export-csv "$work/hf.csv" "$1" >/dev/null
  awk -F, 'NR == 2 { print $4 }' "$work/hf.csv"
}

# run output of a pl0 transcript: the lines between START PL/0 and END PL/0
run_output() { sed -n '/^START PL\/0$/,/^ END PL\/0$/p' "$1" | sed '1d;$d'; }

base=${PL0_BASELINE:-}
[ -z "$base" ] || base=$(cd "$(dirname "$base")" && pwd)/$(basename "$base")
printf '%-12s %8s %8s %7s %8s %8s %8s %8s %8s' program "pl0 s" "C s" "pl0/C" "Lua s" "Lua/pl0" "cat s" "pl0/cat" "peak KB"
[ -z "$base" ] && echo || printf ' %8s %8s\n' "base s" "pl0/base"
for prog in stores expressions longexpr calls primes; do
  cp "bench/$prog.pl0" "$work/"
  printf '%s.pl0\n' "$prog" > "$work/$prog.in"
  "$cc" -O2 -o "$work/$prog.c.bin" "bench/$prog.c"
  (cd "$work" && "$pl0" < "$prog.in" > "$prog.pl0.out")
  "$work/$prog.c.bin" > "$work/$prog.c.out"
  if ! run_output "$work/$prog.pl0.out" | cmp -s - "$work/$prog.c.out"; then
    echo "$prog: pl0 and C print different run output" >&2
    exit 1
  fi
  lua_med=nan
  if [ -n "$lua" ]; then
    "$lua" "bench/$prog.lua" > "$work/$prog.lua.out"
    cmp -s "$work/$prog.c.out" "$work/$prog.lua.out" || {
      echo "$prog: C and Lua print different output" >&2
      exit 1
    }
    read -r lua_med _ _ _ < <("$timer" "$runs" /dev/null "$work/$prog.lua.timed.out" "$lua" "$PWD/bench/$prog.lua")
  fi
  read -r pl0_med _ _ pl0_rss < <(cd "$work" && "$timer" "$runs" "$prog.in" "$prog.timed.out" "$pl0")
  if [ -n "$base" ]; then
    (cd "$work" && "$base" < "$prog.in" > "$prog.base.out")
    cmp -s "$work/$prog.pl0.out" "$work/$prog.base.out" || {
      echo "$prog: pl0 and the baseline print different transcripts" >&2
      exit 1
    }
    read -r base_med _ _ _ < <(cd "$work" && "$timer" "$runs" "$prog.in" "$prog.base.timed.out" "$base")
  fi
  read -r c_med _ _ _ < <("$timer" "$runs" /dev/null "$work/$prog.c.timed.out" "$work/$prog.c.bin")
  read -r cat_med _ _ _ < <("$timer" "$runs" "$work/$prog.pl0.out" "$work/$prog.cat.out" cat)
  if [ "$use_hyperfine" = 1 ]; then
    pl0_med=$(hf_median "sh -c 'cd $work && $pl0 < $prog.in > $prog.timed.out'")
    c_med=$(hf_median "sh -c '$work/$prog.c.bin > $work/$prog.c.timed.out'")
    cat_med=$(hf_median "sh -c 'cat $work/$prog.pl0.out > $work/$prog.cat.out'")
    [ -n "$lua" ] && lua_med=$(hf_median "sh -c '$lua $PWD/bench/$prog.lua > $work/$prog.lua.timed.out'")
    [ -n "$base" ] && base_med=$(hf_median "sh -c 'cd $work && $base < $prog.in > $prog.base.timed.out'")
  fi
  lua_ratio=nan
  [ "$lua_med" != nan ] && lua_ratio=$(echo "$lua_med / $pl0_med" | bc -l)
  printf '%-12s %8.4f %8.4f %7.2f %8.4f %8.1f %8.4f %8.2f %8s' "$prog" "$pl0_med" "$c_med" \
    "$(echo "$pl0_med / $c_med" | bc -l)" "$lua_med" "$lua_ratio" "$cat_med" \
    "$(echo "$pl0_med / $cat_med" | bc -l)" "$pl0_rss"
  if [ -n "$base" ]; then
    printf ' %8.4f %8.2f\n' "$base_med" "$(echo "$pl0_med / $base_med" | bc -l)"
  else
    echo
  fi
done

cp bench/startup.pl0 "$work/"
printf 'startup.pl0\n' > "$work/startup.in"
read -r _ _ start_cpu start_rss < <(cd "$work" && "$timer" 50 startup.in startup.out "$pl0")
grep -q '^200 RET' "$work/startup.out" || { echo "startup.pl0 is not 201 instructions" >&2; exit 1; }
printf 'start-up and compilation of 201 instructions: %.2f ms process time, %s KB peak\n' \
  "$(echo "$start_cpu * 1000" | bc -l)" "$start_rss"
[ "$use_hyperfine" = 1 ] && echo "(medians of $runs runs by hyperfine)" || echo "(medians of $runs runs by bench/timer)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
if [ -x "$PWD/build/release/bench/pl0_micro" ]; then
  "$PWD/build/release/bench/pl0_micro" --benchmark_min_time=0.2
else
  echo "(no micro-benchmarks: Google Benchmark is not installed)"
fi
