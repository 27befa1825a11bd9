#!/usr/bin/env bash
# make bench: grades a generated class of N programs (10 000 unless told) of
# the size of the assignment "the sum of the squares 1..10 is stored in s",
# written in varied ways (counting up or down, by recursion, in closed form,
# with helpers and spare variables), some wrong, some that do not compile,
# divide by zero, loop forever or print forever. Times pl0check over the
# whole class, on every processor and on one, beside one pl0run process per
# program on a subset (sequential and on every processor, extrapolated to
# N), and checks on that subset that pl0run's exit statuses agree with
# pl0check's verdicts.
#   bench/grade.sh [N] [SUBSET]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
n=${1:-10000}
subset=${2:-1000}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
pl0check=$PWD/build/release/pl0check
pl0run=$PWD/build/release/pl0run
work=$PWD/build/release/grade-work
rm -rf "$work"
mkdir -p "$work/class"
printf 's = 385\n' > "$work/sum.spec"

# The class: program k takes its way of writing from k, its names and
# spacing from a fixed seed, so that every run grades the same files.
awk -v n="$n" -v dir="$work/class" 'BEGIN {
  srand(20);
  split("i k n j idx cnt x", counters, " ");
  split("t tmp sq acc q", helpers, " ");
  for (k = 0; k < n; k++) {
    c = counters[1 + int(rand() * 7)]; h = helpers[1 + int(rand() * 5)];
    sp = substr("      ", 1, 1 + int(rand() * 4));
    spare = rand() < 0.5 ? ", spare" : "";
    way = k % 100;
    f = sprintf("%s/p%05d.pl0", dir, k);
    if (way < 25) {          # counting up
      printf "var s, %s%s;\nbegin\n%ss := 0; %s := 1;\n%swhile %s <= 10 do\n%sbegin s := s + %s * %s; %s := %s + 1 end\nend.\n", c, spare, sp, c, sp, c, sp sp, c, c, c, c > f;
    } else if (way < 45) {   # counting down: the counter is stored last
      printf "var %s, s%s;\nbegin\n%s%s := 10; s := 0;\n%swhile %s > 0 do begin\n%s%s := %s * %s; s := s + %s; %s := %s - 1\n%send\nend.\n", c, spare ", " h, sp, c, sp, c, sp sp, h, c, c, h, c, c, sp > f;
    } else if (way < 60) {   # recursion
      printf "var s, %s;\nprocedure add;\n%svar %s;\n%sbegin\n%s%sif %s > 0 then begin %s := %s * %s; s := s + %s; %s := %s - 1; call add end\n%send;\nbegin s := 0; %s := 10; call add end.\n", c, sp, h, sp, sp, sp, c, h, c, c, h, c, c, sp, c > f;
    } else if (way < 70) {   # a helper procedure squares
      printf "var s, %s, %s;\nprocedure square;\n%s%s := %s * %s;\nbegin\n%ss := 0; %s := 0;\n%swhile %s < 10 do begin %s := %s + 1; call square; s := s + %s end\nend.\n", c, h, sp, h, c, c, sp, c, sp, c, c, c, h > f;
    } else if (way < 75) {   # closed form
      printf "const n = 10;\nvar s%s;\nbegin s := n * (n + 1) * (2 * n + 1) / 6 end.\n", spare > f;
    } else if (way < 83) {   # wrong: one short
      printf "var s, %s;\nbegin\n%ss := 0; %s := 1;\n%swhile %s < 10 do begin s := s + %s * %s; %s := %s + 1 end\nend.\n", c, sp, c, sp, c, c, c, c, c > f;
    } else if (way < 88) {   # wrong: the sum of 1..10, or in another name
      if (rand() < 0.5) printf "var s, %s;\nbegin s := 0; %s := 1; while %s <= 10 do begin s := s + %s; %s := %s + 1 end end.\n", c, c, c, c, c, c > f;
      else printf "var sum, %s;\nbegin sum := 0; %s := 1; while %s <= 10 do begin sum := sum + %s * %s; %s := %s + 1 end end.\n", c, c, c, c, c, c, c > f;
    } else if (way < 93) {   # compile errors
      printf "var s, %s;\nbegin\n%ss := 0; %s := 1\n%swhile %s <= 10 do begin s := s + %s * %s; %s := %s + 1 end\nend.\n", c, sp, c, sp, c, c, h, c, c > f;
    } else if (way < 95) {   # division by zero
      printf "var s, %s;\nbegin %s := 0; s := 385 / %s end.\n", h, h, h > f;
    } else if (way < 98) {   # an endless loop: the counter is never raised
      printf "var s, %s;\nbegin s := 0; %s := 1; while %s <= 10 do begin end end.\n", c, c, c > f;
    } else {                 # printing forever
      printf "var s, %s;\nbegin s := 0; %s := 1; while %s <= 10 do s := s + %s * %s end.\n", c, c, c, c, c > f;
    }
    close(f);
  }
}'

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
cores=$(nproc)

t0=$(now)
"$pl0check" -e "$work/sum.spec" --format=json "$work/class" > "$work/all.json" || true
t1=$(now)
"$pl0check" -e "$work/sum.spec" -j 1 --format=json "$work/class" > "$work/one.json" || true
t2=$(now)
cmp -s "$work/all.json" "$work/one.json" || { echo "-j $cores and -j 1 differ" >&2; exit 1; }
all=$(seconds "$t0" "$t1")
one=$(seconds "$t1" "$t2")

# One pl0run a program, on the first SUBSET files, with pl0check's limits.
ls "$work/class" | awk -v m="$subset" 'NR <= m' | sed "s|^|$work/class/|" > "$work/subset.txt"
run_one() {
  local status=0
  "$pl0run" -q -n --max-steps=10000000 --max-output=1000000 "$1" > /dev/null 2>&1 || status=$?
  echo "$status $1"
}
export -f run_one
export pl0run
t3=$(now)
while IFS= read -r f; do run_one "$f"; done < "$work/subset.txt" > "$work/statuses.txt"
t4=$(now)
xargs -d '\n' -P "$cores" -I{} bash -c 'run_one "$1"' _ {} < "$work/subset.txt" > /dev/null
t5=$(now)
seq_s=$(seconds "$t3" "$t4")
par_s=$(seconds "$t4" "$t5")

# pl0run's statuses and pl0check's verdicts tell the same story.
jq -r 'select(.file) | .verdict + " " + .file' "$work/all.json" | sort -k2 > "$work/verdicts.txt" 2>/dev/null ||
  { echo "jq is not installed: the verdicts are not compared" >&2; : > "$work/verdicts.txt"; }
if [ -s "$work/verdicts.txt" ]; then
  mismatch=$(join -1 2 -2 2 <(sort -k2 "$work/statuses.txt") "$work/verdicts.txt" | awk '
    BEGIN { want[0] = "pass|wrong"; want[4] = "compile_errors"; want[5] = "run_error"
            want[124] = "step_limit"; want[6] = "output_limit" }
    { if (!($2 in want) || $3 !~ "^(" want[$2] ")$") print }' | awk 'NR <= 5')
  [ -z "$mismatch" ] || { echo "pl0run and pl0check disagree:" >&2; echo "$mismatch" >&2; exit 1; }
fi

summary=$(tail -n 1 "$work/all.json")
echo "grading $n programs: $summary"
printf '%-40s %10s %14s\n' "" "seconds" "programs/s"
row() { printf '%-40s %10s %14s\n' "$1" "$2" "$(awk -v n="$3" -v s="$2" 'BEGIN { printf "%.0f", n / s }')"; }
row "pl0check, -j $cores" "$all" "$n"
row "pl0check, -j 1" "$one" "$n"
ext_seq=$(awk -v s="$seq_s" -v n="$n" -v m="$subset" 'BEGIN { printf "%.2f", s * n / m }')
ext_par=$(awk -v s="$par_s" -v n="$n" -v m="$subset" 'BEGIN { printf "%.2f", s * n / m }')
row "pl0run per program, one at a time (*)" "$ext_seq" "$n"
row "pl0run per program, $cores at a time (*)" "$ext_par" "$n"
echo "(*) timed on $subset of the $n programs and extrapolated"
