#!/usr/bin/env bash
# make bench: what pl0check's memory comes to over a class far larger than
# any: N generated programs (100 000 unless told) in folders of 1000, a
# tenth of them printing forever, the rest of the class's size (right,
# wrong, endless), beside a few sparse files of 1 GB (made with truncate,
# deleted at the end). Grades them on every processor with bench/timer and
# prints the time and the peak memory, against a target of 300 MB.
#   bench/grade_memory.sh [N] [SPARSE]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."
n=${1:-100000}
sparse=${2:-4}
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
pl0check=$PWD/build/release/pl0check
timer=$PWD/build/release/bench/bench_timer
work=$PWD/build/release/grade-memory
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/class"
printf 's = 385\n' > "$work/sum.spec"

awk -v n="$n" -v dir="$work/class" 'BEGIN {
  for (k = 0; k < n; k++) {
    if (k % 1000 == 0) { folder = sprintf("%s/s%03d", dir, k / 1000); system("mkdir -p " folder) }
    f = sprintf("%s/p%06d.pl0", folder, k);
    way = k % 10;
    if (way == 0) {          # printing forever
      printf "var s, i;\nbegin s := 0; i := 1; while i <= 10 do s := s + i * i end.\n" > f;
    } else if (way < 7) {    # right
      printf "var s, i;\nbegin s := 0; i := 1;\n  while i <= 10 do begin s := s + i * i; i := i + 1 end\nend.\n" > f;
    } else if (way < 9) {    # wrong
      printf "var s, i;\nbegin s := 0; i := 1;\n  while i < 10 do begin s := s + i * i; i := i + 1 end\nend.\n" > f;
    } else {                 # endless
      printf "var s, i;\nbegin s := 0; i := 1; while i <= 10 do begin end end.\n" > f;
    }
    close(f);
  }
}'
for ((k = 0; k < sparse; k++)); do truncate -s 1G "$work/class/s000/upload$k.pl0"; done

cores=$(nproc)
read -r wall _ cpu rss < <("$timer" 1 /dev/null "$work/report.json" "$pl0check" \
  -e "$work/sum.spec" --format=json -j "$cores" "$work/class")
echo "grading $n programs and $sparse sparse files of 1 GB: $(tail -n 1 "$work/report.json")"
printf 'pl0check, -j %s: %s s, %s s of processor time, peak memory %d MB (target: under 300 MB)\n' \
  "$cores" "$wall" "$cpu" $((rss / 1024))
