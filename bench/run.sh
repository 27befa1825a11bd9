#!/usr/bin/env bash
# make bench: builds a release pl0 and, for each program here, its C form
# twice (with printf, and with output as cheap as pl0's: -DCHEAP_OUTPUT),
# and checks that pl0, both C builds, LuaJIT and Lua 5.4 (each when
# installed) print the same run output. Then it times them side by side:
# bench/timer runs every command of a program once per round, RUNS rounds
# after a warm-up, interleaved, on one core (taskset) when it can, with
# standard output to /dev/null; the table gives medians of wall time and
# the ratios pl0/peer (below 1: pl0 is faster). With
# PL0_BASELINE=path/to/an/older/pl0, that program is timed in the same
# rounds too, and the table gains its time and pl0/base: a change's cost or
# gain, measured side by side.
#   bench/run.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
pl0=$PWD/build/release/pl0
pl0run=$PWD/build/release/pl0run
timer=$PWD/build/release/bench/bench_timer
work=$PWD/build/release/bench-work
rm -rf "$work"
mkdir -p "$work"
cc=${CC:-cc}
lua=$(command -v lua5.4 || true)
luajit=$(command -v luajit || true)
[ -n "$lua" ] || echo "lua5.4 is not installed (make bench-deps): no Lua 5.4 column" >&2
[ -n "$luajit" ] || echo "luajit is not installed (make bench-deps): no LuaJIT column" >&2
pin=()
if command -v taskset >/dev/null; then
  core=$(($(nproc) > 2 ? 2 : 0))
  pin=(taskset -c "$core")
fi

# run output of a pl0 transcript: the lines between START PL/0 and END PL/0
run_output() { sed -n '/^START PL\/0$/,/^ END PL\/0$/p' "$1" | sed '1d;$d'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "nan" || b == 0) print "nan"; else printf "%.2f", a / b }'; }
same() {  # same FILE_A FILE_B WHAT
  cmp -s "$1" "$2" || { echo "$3 print different run output" >&2; exit 1; }
}

base=${PL0_BASELINE:-}
[ -z "$base" ] || base=$(cd "$(dirname "$base")" && pwd)/$(basename "$base")

# Programs that print a value every few instructions, then the compute-bound
# ones, which compute much more per stored value.
programs="stores expressions longexpr calls primes remainders fib nested levels"

header=$(printf '%-11s %7s %7s %6s %7s %6s %7s %7s %7s %7s %7s' program "pl0 s" \
  "C-fast" "pl0/Cf" "C s" "pl0/C" "LuaJIT" "pl0/LJ" "Lua s" "pl0/Lua" "peak KB")
[ -z "$base" ] || header+=$(printf ' %7s %8s' "base s" "pl0/base")
echo "$header"
summary=()
for prog in $programs; do
  cp "bench/$prog.pl0" "$work/"
  printf '%s.pl0\n' "$prog" > "$work/$prog.in"
  "$cc" -O2 -o "$work/$prog.c.bin" "bench/$prog.c"
  "$cc" -O2 -DCHEAP_OUTPUT -o "$work/$prog.cfast.bin" "bench/$prog.c"
  (cd "$work" && "$pl0" < "$prog.in" > "$prog.pl0.out")
  run_output "$work/$prog.pl0.out" > "$work/$prog.run.out"
  "$work/$prog.c.bin" > "$work/$prog.c.out"
  same "$work/$prog.run.out" "$work/$prog.c.out" "$prog: pl0 and C"
  "$work/$prog.cfast.bin" > "$work/$prog.cfast.out"
  same "$work/$prog.c.out" "$work/$prog.cfast.out" "$prog: C and C-fast"
  # the commands, timed together: pl0 first, then each peer that is there
  cmds=("$prog.in" /dev/null "$pl0" :: /dev/null /dev/null "$work/$prog.cfast.bin"
        :: /dev/null /dev/null "$work/$prog.c.bin")
  names=(pl0 cfast c)
  for L in "$luajit" "$lua"; do
    [ -n "$L" ] || continue
    "$L" "bench/$prog.lua" > "$work/$prog.lua.out"
    same "$work/$prog.c.out" "$work/$prog.lua.out" "$prog: C and $(basename "$L")"
    cmds+=(:: /dev/null /dev/null "$L" "$PWD/bench/$prog.lua")
    names+=("$(basename "$L")")
  done
  if [ -n "$base" ]; then
    (cd "$work" && "$base" < "$prog.in" > "$prog.base.out")
    same "$work/$prog.pl0.out" "$work/$prog.base.out" "$prog: pl0 and the baseline"
    cmds+=(:: "$prog.in" /dev/null "$base")
    names+=(base)
  fi
  declare -A med=([luajit]=nan [lua5.4]=nan [base]=nan)
  rss=0
  k=0
  while read -r m _ _ r; do
    med[${names[$k]}]=$m
    [ "$k" = 0 ] && rss=$r
    k=$((k + 1))
  done < <(cd "$work" && "${pin[@]}" "$timer" "$runs" "${cmds[@]}")
  row=$(printf '%-11s %7.4f %7.4f %6s %7.4f %6s %7s %7s %7s %7s %7s' "$prog" "${med[pl0]}" \
    "${med[cfast]}" "$(ratio "${med[pl0]}" "${med[cfast]}")" "${med[c]}" \
    "$(ratio "${med[pl0]}" "${med[c]}")" "${med[luajit]}" "$(ratio "${med[pl0]}" "${med[luajit]}")" \
    "${med[lua5.4]}" "$(ratio "${med[pl0]}" "${med[lua5.4]}")" "$rss")
  [ -z "$base" ] || row+=$(printf ' %7s %8s' "${med[base]}" "$(ratio "${med[pl0]}" "${med[base]}")")
  echo "$row"
  # the targets: at most half of LuaJIT's time; within 1.25 of C-fast,
  # calls within 2
  lj=$(ratio "${med[pl0]}" "${med[luajit]}")
  cf=$(ratio "${med[pl0]}" "${med[cfast]}")
  limit=1.25
  [ "$prog" = calls ] && limit=2
  verdict=$(awk -v lj="$lj" -v cf="$cf" -v limit="$limit" 'BEGIN {
    s = (lj == "nan") ? "LuaJIT: not measured" : (lj <= 0.5 ? "LuaJIT: met" : "LuaJIT: MISSED");
    s = s ", C-fast within " limit ": " (cf <= limit ? "met" : "MISSED");
    print s }')
  summary+=("$(printf '%-11s %s' "$prog" "$verdict")")
  unset med
done

cp bench/startup.pl0 "$work/"
printf 'startup.pl0\n' > "$work/startup.in"
(cd "$work" && "$pl0" < startup.in > startup.out)
grep -q '^200 RET' "$work/startup.out" || { echo "startup.pl0 is not 201 instructions" >&2; exit 1; }
# start-up and compilation against /bin/true, interleaved in the same rounds:
# pl0 on startup.pl0 and pl0run -q -n (no listing, only the stored values)
{
  read -r start_wall _ start_cpu start_rss
  read -r run_wall _ run_cpu _
  read -r true_wall _ true_cpu _
} < <(cd "$work" && "${pin[@]}" "$timer" 200 startup.in /dev/null "$pl0" \
  :: /dev/null /dev/null "$pl0run" -q -n startup.pl0 :: /dev/null /dev/null /bin/true)
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }
printf 'start-up and compilation of 201 instructions, wall (process) ms: pl0 %s (%s), pl0run -q -n %s (%s), /bin/true %s (%s); %s KB peak\n' \
  "$(ms "$start_wall")" "$(ms "$start_cpu")" "$(ms "$run_wall")" "$(ms "$run_cpu")" \
  "$(ms "$true_wall")" "$(ms "$true_cpu")" "$start_rss"
over=$(awk -v a="$run_wall" -v b="$true_wall" 'BEGIN { printf "%.2f", (a - b) * 1000 }')
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs 300 --export-csv "$work/hf.csv" \
    "$pl0run -q -n $work/startup.pl0" /bin/true >/dev/null 2>&1 &&
    awk -F, 'NR == 2 { r = $4 } NR == 3 { printf "the same by hyperfine (300 runs): pl0run -q -n %.2f ms wall, /bin/true %.2f ms\n", r * 1000, $4 * 1000 }' "$work/hf.csv"
fi
echo "targets: every program at most half of LuaJIT's time and within 1.25 of C-fast, calls within 2"
printf '  %s\n' "${summary[@]}"
awk -v o="$over" -v r="$start_rss" 'BEGIN { printf "  start-up of pl0run within 0.5 ms of /bin/true: %s (%.2f ms more); peak under 4 MB: %s\n",
  (o <= 0.5 ? "met" : "MISSED"), o, (r < 4096 ? "met" : "MISSED") }'
echo "(medians of $runs interleaved runs by bench/timer${pin:+, on core ${pin[2]}}; output to /dev/null)"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //');" \
  "$("$cc" --version | head -1); $( [ -n "$luajit" ] && "$luajit" -v | cut -d' ' -f1-2)"
echo
if [ -x "$PWD/build/release/bench/pl0_micro" ]; then
  "$PWD/build/release/bench/pl0_micro" --benchmark_min_time=0.2
else
  echo "(no micro-benchmarks: Google Benchmark is not installed)"
fi
