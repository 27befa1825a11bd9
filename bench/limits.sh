#!/usr/bin/env bash
# make bench: what a limit costs, now that every loop of the machine counts
# steps. Times with bench/timer, in interleaved rounds: pl0run
# --max-steps=100000000 on two loops that never end (forever.pl0 only
# loops, forever_stores.pl0 stores a value every round) on each of
# pl0run's loops; then, after make web, a whole run in the page's module as
# the page's worker makes it (bench/page.mjs: the page's step limit of 100
# million, slices of 200 000 steps) and pl0 in its WebAssembly form for
# node (build/web/pl0.js), on three of the benchmark programs and
# forever.pl0, and the node form beside native pl0 and beside node
# starting and doing nothing. Medians of wall time in seconds. With
# PL0_BASELINE=path/to/an/older/pl0run, and PL0_BASELINE_WEB=a directory
# holding an older pl0web.js, pl0web.wasm and pl0.js (with the pl0_run.*
# files beside it that a newer pl0.js starts), those run in the same rounds
# and the table gains their times and the ratios.
#   bench/limits.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
pl0run=$PWD/build/release/pl0run
timer=$PWD/build/release/bench/bench_timer
work=$PWD/build/release/limits-work
rm -rf "$work"
mkdir -p "$work"
base=${PL0_BASELINE:-}
base_web=${PL0_BASELINE_WEB:-}
steps=100000000
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == "" || b == 0) print "-"; else printf "%.2f", a / b }'; }
row() {  # row WHAT SECONDS [BASE_SECONDS]
  if [ -n "${3:-}" ]; then
    printf '  %-34s %8s %8s %8s\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"
  else
    printf '  %-34s %8s\n' "$1" "$2"
  fi
}
header() { printf '%-36s %8s' "$1" seconds; [ -z "$2" ] || printf ' %8s %8s' before now/before; echo; }

cp bench/forever.pl0 bench/forever_stores.pl0 bench/fib.pl0 bench/primes.pl0 bench/stores.pl0 "$work/"
header "pl0run --max-steps=$steps" "$base"
for prog in forever forever_stores; do
  for engine in native fast reference; do
    cmds=(/dev/null /dev/null "$pl0run" -q -n --engine=$engine --max-steps=$steps "$prog.pl0")
    [ -z "$base" ] || cmds+=(:: /dev/null /dev/null "$base" -q -n --engine=$engine --max-steps=$steps "$prog.pl0")
    mapfile -t med < <(cd "$work" && "$timer" "$runs" "${cmds[@]}" 2>/dev/null | awk '{ print $1 }')
    row "$prog, --engine=$engine" "${med[0]}" "${med[1]:-}"
  done
done

if [ ! -f build/web/pl0web.js ] || [ ! -f build/web-obj/core.js ]; then
  echo "(no page's module: make web first)"
  exit 0
fi
web_programs=(fib primes stores forever)
files=()
for prog in "${web_programs[@]}"; do files+=("$work/$prog.pl0"); done
header "a whole run in the page's module" "$base_web"
mapfile -t now < <(node bench/page.mjs "$runs" "$steps" "${files[@]}" | awk '{ print $2 }')
before=()
if [ -n "$base_web" ]; then
  mapfile -t before < <(PL0_WEB="$base_web" node bench/page.mjs "$runs" "$steps" "${files[@]}" | awk '{ print $2 }')
fi
for k in "${!web_programs[@]}"; do row "${web_programs[$k]}" "${now[$k]}" "${before[$k]:-}"; done
header "node build/web/pl0.js, a whole run" "$base_web"
for prog in fib primes stores; do
  printf '%s.pl0\n' "$prog" > "$work/$prog.in"
  cmds=("$prog.in" /dev/null node "$PWD/build/web/pl0.js")
  [ -z "$base_web" ] || cmds+=(:: "$prog.in" /dev/null node "$base_web/pl0.js")
  mapfile -t med < <(cd "$work" && "$timer" "$runs" "${cmds[@]}" | awk '{ print $1 }')
  row "$prog" "${med[0]}" "${med[1]:-}"
done
# The node form beside native pl0 on the same programs, whole processes in
# the same rounds, and node itself doing nothing: what is left of the gap
# once node's own start-up is set apart.
printf '%-36s %8s %8s %8s %8s %8s\n' "node pl0.js against native pl0" node pl0 node/pl0 "node -e 0" "(n-e)/pl0"
for prog in longexpr calls stores; do
  cp "bench/$prog.pl0" "$work/"
  printf '%s.pl0\n' "$prog" > "$work/$prog.in"
  cmds=("$prog.in" /dev/null node "$PWD/build/web/pl0.js" :: "$prog.in" /dev/null "$PWD/build/release/pl0"
        :: /dev/null /dev/null node -e 0)
  mapfile -t med < <(cd "$work" && "$timer" "$runs" "${cmds[@]}" | awk '{ print $1 }')
  printf '  %-34s %8s %8s %8s %8s %8s\n' "$prog" "${med[0]}" "${med[1]}" "$(ratio "${med[0]}" "${med[1]}")" \
    "${med[2]}" "$(awk -v a="${med[0]}" -v e="${med[2]}" -v b="${med[1]}" 'BEGIN { printf "%.2f", (a - e) / b }')"
done
echo "(medians of $runs interleaved runs; node's own start-up is in the last two blocks)"
