#!/usr/bin/env bash
# Bad command lines of pl0run: each one ends with status 64, says what is
# wrong on the first line of standard error and where to read more on the
# second, and nothing else; prints
# nothing on standard output and creates no file.
#   pl0run_usage.sh PL0RUN
set -u
pl0run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
out=$(mktemp -d)
trap 'rm -rf "$work" "$out"' EXIT
printf 'var x;\nbegin x := 1 end.\n' > "$work/prog.pl0"
mkdir "$work/sub"
fail=0
# the arguments, separated by |, then => and the first line of standard error
while IFS= read -r line; do
  argline=${line%%=>*}
  want=${line#*=>}
  args=()
  [ -n "$argline" ] && IFS='|' read -r -a args <<< "$argline"
  (cd "$work" && "$pl0run" "${args[@]}" < /dev/null > "$out/stdout" 2> "$out/stderr")
  status=$?
  first=$(head -n 1 "$out/stderr")
  problems=""
  [ "$status" = 64 ] || problems+=" status $status;"
  [ "$first" = "$want" ] || problems+=" first line '$first';"
  [ "$(sed -n 2p "$out/stderr")" = "Try 'pl0run --help' for more information." ] ||
    problems+=" no pointer to --help;"
  [ "$(wc -l < "$out/stderr")" = 2 ] || problems+=" more than two lines;"
  [ -s "$out/stdout" ] && problems+=" standard output not empty;"
  [ "$(ls -A "$work" | tr '\n' ' ')" = "prog.pl0 sub " ] ||
    problems+=" files created: $(ls -A "$work" | tr '\n' ' ');"
  if [ -n "$problems" ]; then
    echo "pl0run $argline:$problems"
    fail=1
  fi
  rm -f "$work/TAB.SYM"
done <<'CASES'
=>pl0run: no FILE given
prog.pl0|prog.pl0=>pl0run: extra operand 'prog.pl0'
-x|prog.pl0=>pl0run: unknown option '-x'
--frobnicate|prog.pl0=>pl0run: unknown option, or an argument it does not take: '--frobnicate'
--quiet=yes|prog.pl0=>pl0run: unknown option, or an argument it does not take: '--quiet=yes'
prog.pl0|--max-steps=>pl0run: option '--max-steps' needs an argument
prog.pl0|-l=>pl0run: option '-l' needs an argument
--max-steps=ten|prog.pl0=>pl0run: --max-steps: 'ten' is not a number
--max-steps=|prog.pl0=>pl0run: --max-steps: '' is not a number
-s|-5|prog.pl0=>pl0run: --max-steps: '-5' is not a number
-s|+5|prog.pl0=>pl0run: --max-steps: '+5' is not a number
-s|5x|prog.pl0=>pl0run: --max-steps: '5x' is not a number
-s| 5|prog.pl0=>pl0run: --max-steps: ' 5' is not a number
-s|0|prog.pl0=>pl0run: --max-steps: '0' is out of range (1 to 18446744073709551615)
-s|18446744073709551616|prog.pl0=>pl0run: --max-steps: '18446744073709551616' is out of range (1 to 18446744073709551615)
prog.pl0|--max-output=>pl0run: option '--max-output' needs an argument
--max-output=|prog.pl0=>pl0run: --max-output: '' is not a number
--max-output=1k|prog.pl0=>pl0run: --max-output: '1k' is not a number
--max-output=-1|prog.pl0=>pl0run: --max-output: '-1' is not a number
--max-output=0|prog.pl0=>pl0run: --max-output: '0' is out of range (1 to 18446744073709551615)
--max-output=18446744073709551616|prog.pl0=>pl0run: --max-output: '18446744073709551616' is out of range (1 to 18446744073709551615)
--final=yes|prog.pl0=>pl0run: unknown option, or an argument it does not take: '--final=yes'
--listing=|prog.pl0=>pl0run: --listing: the PATH is empty
--trace=|prog.pl0=>pl0run: --trace: the FILE is empty
--trace=./TAB.SYM|prog.pl0=>pl0run: --trace: './TAB.SYM' is the listing
--trace=T|-l|./T|prog.pl0=>pl0run: --trace: 'T' is the listing
--trace=sub/../T|--listing=T|prog.pl0=>pl0run: --trace: 'sub/../T' is the listing
-t|trace.txt|prog.pl0=>pl0run: extra operand 'prog.pl0'
-n|-l|other.sym|prog.pl0=>pl0run: --no-listing and --listing ask for opposite things
--listing=x.sym|--no-listing|prog.pl0=>pl0run: --no-listing and --listing ask for opposite things
CASES
exit $fail
