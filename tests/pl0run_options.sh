#!/usr/bin/env bash
# Every option of pl0run in each of its spellings, and each status and
# refusal of its man page, in one table. Each case runs pl0run under
# WAIT_STATUS (an exit status is never taken for a death by a signal, and no
# run outlives a minute), with a 64 MB file-size limit, in a fresh copy of
# the folder of fixtures below.
#   pl0run_options.sh PL0RUN WAIT_STATUS
set -u
pl0run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
wait_status=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
root=$(mktemp -d)
trap 'chmod -R u+w "$root" 2>/dev/null; rm -rf "$root"' EXIT
fixture=$root/fixture
mkdir "$fixture" "$root/o"
o=$root/o  # standard output, standard error and the status of a case

# The fixtures: one program for each outcome, links and broken UTF-8.
cd "$fixture" || exit 1
printf 'var x;\nbegin x := 1 end.\n' > prog.pl0
printf 'var x, x;\nbegin x := 1 end.\n' > warn.pl0
# Stores 0 to 2000, then loops storing nothing.
printf 'var x;\nbegin x := 0; while x < 2000 do x := x + 1; while 1 = 1 do end.\n' > loop.pl0
# Stores forever: only where a pipe bounds its output.
printf 'var x;\nbegin x := 0; while 1 = 1 do x := x + 1 end.\n' > endless.pl0
printf 'var x;\nbegin x := 1 / 0; x := 2 end.\n' > div.pl0
printf 'var x;\nbegin x := 1 end\n' > incomplete.pl0
: > empty.pl0
errors() {  # N errors of one message each, then the text of $2
  printf 'var x;\nbegin\n'
  for _ in $(seq "$1"); do printf ' y := 1;\n'; done
  printf '%s' "$2"
}
long_line=" x := 1$(printf '%04100d' 0);"
errors 30 'end.' > e30.pl0
errors 31 'end.' > e31.pl0
errors 30 "$long_line"$'\nend.\n' > e30long.pl0
errors 30 ' x := 1' > e30incomplete.pl0
runs() {  # N divisions by zero, then the statement $2
  printf 'var x, i;\nprocedure p; call p;\n'
  printf 'begin i := 0; while i < %d do begin x := 1 / 0; i := i + 1 end%s end.\n' "$1" "$2"
}
runs 30 '' > r30.pl0
runs 31 '' > r31.pl0
runs 30 '; call p' > r30overflow.pl0
runs 30 '; while 1 = 1 do' > r30loop.pl0
printf 'var x;\nbegin\n%s\nend.\n' "$long_line" > long.pl0
{ printf 'var x;\nbegin\n'; for _ in $(seq 210); do printf 'x := 1;\n'; done; printf 'end.\n'; } > too_long.pl0
{ printf 'var x;\n'; for _ in $(seq 5001); do printf 'begin\n'; done; printf 'x := 1\n'
  for _ in $(seq 5001); do printf 'end\n'; done; printf '.\n'; } > deep.pl0
{ printf 'var'; for k in $(seq 100); do printf ' v%d,' "$k"; done; printf ' v101;\nbegin end.\n'; } > names.pl0
# The column of y after broken UTF-8 sequences: each byte of a broken
# sequence is a column, a whole sequence one.
printf 'var x;\nbegin\n  x := 1 \342\202 + y\nend.\n' > utf8_cut3.pl0
printf 'var x;\nbegin\n\t\360\237\230\200\360\237\230 x := y\nend.\n' > utf8_cut4.pl0
printf 'var x;\nbegin\n  x := \300\200\200 y\nend.\n' > utf8_overlong.pl0
printf 'var x;\nbegin\n  x := \303\251 y\nend.\n' > utf8_whole.pl0
mkdir sub
seq 1000 > old_trace  # longer than any trace here
ln -s prog.pl0 symlink_to_prog
ln prog.pl0 hardlink_to_prog
printf 'old\n' > L
ln -s L symlink_to_L
ln L hardlink_to_L
ln -s new.sym symlink_to_new
ln -s TAB.SYM symlink_to_tabsym
ln -s sub/../TAB.SYM symlink_to_tabsym_by_sub
listing=$(cd "$root" && mkdir ref && cd ref && cp "$fixture/prog.pl0" . &&
          "$pl0run" prog.pl0 > /dev/null && od -c TAB.SYM)
fixture_files=$(ls -A "$fixture")
version=$("$pl0run" --version)

# Checks, run in the case's folder after the run.
out_is() { [ "$(cat "$o/out")" = "$(printf '%b' "$1")" ]; }
out_has() { grep -qxF -- "$1" "$o/out"; }
out_last() { [ "$(tail -n 1 "$o/out")" = "$1" ]; }
out_bytes() { [ "$(wc -c < "$o/out")" = "$1" ]; }
err_empty() { [ ! -s "$o/err" ]; }
err_has() { grep -qxF -- "$1" "$o/err"; }
err_lacks() { ! grep -qF -- "$1" "$o/err"; }
err_first() { [ "$(head -n 1 "$o/err")" = "$1" ]; }
err_last() { [ "$(tail -n 1 "$o/err")" = "$1" ]; }
err_colour() { grep -q $'\033\\[' "$o/err"; }
trace_in() { [ "$(head -n 1 "$1")" = ' step index instruction              p     b     t  value source' ]; }
listing_in() { [ "$(od -c "$1")" = "$listing" ]; }
absent() { [ ! -e "$1" ] && [ ! -L "$1" ]; }
plain() { [ -f "$1" ] && [ ! -L "$1" ]; }
unchanged() {
  if [ -L "$fixture/$1" ]; then
    [ -L "$1" ] && [ "$(readlink "$1")" = "$(readlink "$fixture/$1")" ]
  else
    plain "$1" && cmp -s "$1" "$fixture/$1"
  fi
}
# Nothing made, nothing changed: what a usage error and --help leave.
untouched() {
  [ "$(ls -A)" = "$fixture_files" ] || return 1
  for f in $fixture_files; do [ -d "$f" ] || unchanged "$f" || return 1; done
}
usage() { out_is '' && err_first "pl0run: $1" &&
          err_last "Try 'pl0run --help' for more information." && untouched; }

fail=0
n=0
# STATUS :: REDIRECTION :: ARGUMENTS :: CHECK, where STATUS is how the run
# ended, ARGUMENTS are split at blanks ((none) for none), REDIRECTION one of - (none), <prog (the program on standard input),
# >full, 2>full, >&-, 2>&- or |head (a reader that takes one line), and
# CHECK shell code run in the folder afterwards.
while IFS= read -r line; do
  case $line in '' | '#'*) continue ;; esac
  want=${line%% :: *}; rest=${line#* :: }
  redirect=${rest%% :: *}; rest=${rest#* :: }
  argline=${rest%% :: *}; check=${rest#* :: }
  args=()
  [ "$argline" = '(none)' ] || read -r -a args <<< "$argline"
  work=$root/work
  rm -rf "$work"
  cp -a "$fixture" "$work"
  cd "$work" || exit 1
  run=("$wait_status" "$o/status" "$pl0run" "${args[@]}")
  (
    ulimit -f 65536
    case $redirect in
      -) "${run[@]}" < /dev/null > "$o/out" 2> "$o/err" ;;
      '<prog') "${run[@]}" < prog.pl0 > "$o/out" 2> "$o/err" ;;
      '>full') "${run[@]}" < /dev/null > /dev/full 2> "$o/err"; : > "$o/out" ;;
      '2>full') "${run[@]}" < /dev/null > "$o/out" 2> /dev/full; : > "$o/err" ;;
      '>&-') "${run[@]}" < /dev/null >&- 2> "$o/err"; : > "$o/out" ;;
      '2>&-') "${run[@]}" < /dev/null > "$o/out" 2>&-; : > "$o/err" ;;
      '|head') "${run[@]}" < /dev/null 2> "$o/err" | head -n 1 > "$o/out" ;;
      *) echo "unknown redirection $redirect"; exit 1 ;;
    esac
  )
  how=$(sed -n 2p "$o/status")
  n=$((n + 1))
  problems=""
  [ "$how" = "$want" ] || problems+=" $how;"
  if ! eval "$check"; then problems+=" check failed: $check;"; fi
  if ls -A | grep -q '^\.'; then problems+=" left behind: $(ls -A | grep '^\.' | tr '\n' ' ');"; fi
  if [ -n "$problems" ]; then
    echo "pl0run $argline ($redirect):$problems"
    sed 's/^/  stderr: /' "$o/err" | head -n 8
    fail=1
  fi
  cd "$root" || exit 1
done <<'CASES'
# Each option, short and long, attached and separate, and the unambiguous
# abbreviations that getopt_long takes.
exited 0 :: - :: prog.pl0 :: out_has 'START PL/0' && out_last ' END PL/0' && listing_in TAB.SYM && err_empty
exited 0 :: - :: -q prog.pl0 :: out_is '1' && listing_in TAB.SYM && err_empty
exited 0 :: - :: --quiet prog.pl0 :: out_is '1' && err_empty
exited 0 :: - :: --qui prog.pl0 :: out_is '1' && err_empty
exited 0 :: - :: prog.pl0 -q :: out_is '1' && err_empty
exited 124 :: - :: -s 5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps' && out_last 'step budget used up'
exited 124 :: - :: -s5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps'
exited 124 :: - :: --max-steps=5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps'
exited 124 :: - :: --max-steps 5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps'
exited 124 :: - :: --max-s=5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps'
exited 124 :: - :: -s 1 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 1 step, the limit of --max-steps'
exited 124 :: - :: -s 18446744073709551615 -s 3 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 3 steps, the limit of --max-steps'
exited 0 :: - :: -s 18446744073709551615 prog.pl0 :: out_last ' END PL/0' && err_empty
exited 6 :: - :: --max-output=10 prog.pl0 :: out_bytes 10 && err_last 'pl0run: prog.pl0: stopped after 10 bytes of output, the limit of --max-output'
exited 6 :: - :: --max-output 10 prog.pl0 :: out_bytes 10 && err_last 'pl0run: prog.pl0: stopped after 10 bytes of output, the limit of --max-output'
exited 6 :: - :: --max-o=1 -q loop.pl0 :: out_bytes 1 && err_last 'pl0run: loop.pl0: stopped after 1 byte of output, the limit of --max-output'
exited 0 :: - :: --max-output=2 -q prog.pl0 :: out_is '1' && err_empty
exited 0 :: - :: -l out.sym prog.pl0 :: listing_in out.sym && absent TAB.SYM && err_empty
exited 0 :: - :: -lout.sym prog.pl0 :: listing_in out.sym && absent TAB.SYM
exited 0 :: - :: --listing=out.sym prog.pl0 :: listing_in out.sym && absent TAB.SYM
exited 0 :: - :: --listing out.sym prog.pl0 :: listing_in out.sym && absent TAB.SYM
exited 0 :: - :: --lis=sub/out.sym prog.pl0 :: listing_in sub/out.sym && absent TAB.SYM
exited 0 :: - :: -n prog.pl0 :: absent TAB.SYM && out_last ' END PL/0'
exited 0 :: - :: --no-listing prog.pl0 :: absent TAB.SYM && out_last ' END PL/0'
exited 0 :: - :: -nq prog.pl0 :: absent TAB.SYM && out_is '1'
exited 0 :: - :: -t prog.pl0 :: trace_in "$o/err" && err_last '    5     4 RET     0     0          0     0     0      - 2:14' && out_last ' END PL/0'
exited 0 :: - :: --trace prog.pl0 :: trace_in "$o/err" && out_last ' END PL/0'
exited 0 :: - :: -qt prog.pl0 :: trace_in "$o/err" && out_is '1'
exited 0 :: - :: -tq prog.pl0 :: trace_in "$o/err" && out_is '1'
exited 0 :: - :: --trace=T prog.pl0 :: trace_in T && err_empty && listing_in TAB.SYM
exited 0 :: - :: --tr=T -q prog.pl0 :: trace_in T && out_is '1'
exited 0 :: - :: --trace=old_trace prog.pl0 :: trace_in old_trace && [ "$(wc -l < old_trace)" = 6 ]
exited 0 :: - :: --trace=T -t prog.pl0 :: trace_in "$o/err" && absent T
exited 0 :: - :: -t --trace=T prog.pl0 :: trace_in T && err_empty
exited 124 :: - :: --trace=T -s 3 loop.pl0 :: trace_in T && [ "$(wc -l < T)" = 4 ]
exited 0 :: - :: --final prog.pl0 :: out_last 'x = 1' && err_empty
exited 0 :: - :: -q --final prog.pl0 :: out_is '1\nx = 1'
exited 0 :: - :: --fin -q prog.pl0 :: out_is '1\nx = 1'
exited 0 :: - :: warn.pl0 :: err_last '1 warning' && err_lacks $'\033'
exited 0 :: - :: -w warn.pl0 :: err_empty
exited 0 :: - :: -wq warn.pl0 :: err_empty && out_is '1'
exited 0 :: - :: --color=always warn.pl0 :: err_colour
exited 0 :: - :: --color warn.pl0 :: err_colour
exited 0 :: - :: --color=never warn.pl0 :: err_lacks $'\033'
exited 0 :: - :: --color=auto warn.pl0 :: err_lacks $'\033'
exited 0 :: - :: --col=always warn.pl0 :: err_colour
exited 0 :: - :: --engine=reference -q prog.pl0 :: out_is '1'
exited 0 :: - :: --engine reference -q prog.pl0 :: out_is '1'
exited 0 :: - :: --engine=fast -q prog.pl0 :: out_is '1'
exited 0 :: - :: --engine=native -q prog.pl0 :: out_is '1'
exited 0 :: - :: --eng=fast -q prog.pl0 :: out_is '1'
exited 124 :: - :: --engine=fast -s 5 loop.pl0 :: err_last 'pl0run: loop.pl0: stopped after 5 steps, the limit of --max-steps'
exited 0 :: <prog :: -q - :: out_is '1' && listing_in TAB.SYM
exited 0 :: <prog :: - :: out_has 'START PL/0' && err_empty
exited 0 :: - :: -- prog.pl0 :: out_last ' END PL/0'
exited 255 :: - :: -- -q :: err_has 'pl0run: cannot open -q: No such file or directory'
exited 0 :: - :: -h :: out_has 'Usage: pl0run [OPTION]... FILE' && err_empty && untouched
exited 0 :: - :: --help :: out_has 'Usage: pl0run [OPTION]... FILE' && err_empty && untouched
exited 0 :: - :: --he :: out_has 'Usage: pl0run [OPTION]... FILE'
exited 0 :: - :: -h prog.pl0 :: out_has 'Usage: pl0run [OPTION]... FILE' && untouched
exited 0 :: - :: -V :: out_is "$version" && err_empty && untouched
exited 0 :: - :: --version :: out_is "$version" && err_empty && untouched
exited 0 :: - :: --version prog.pl0 :: out_is "$version" && untouched
# What cannot be written: status 3.
exited 3 :: >full :: -h :: untouched
exited 3 :: >full :: --help :: untouched
exited 3 :: >full :: -V :: untouched
exited 3 :: >full :: --version :: untouched
exited 0 :: 2>full :: --help :: out_has 'Usage: pl0run [OPTION]... FILE'
exited 3 :: 2>full :: warn.pl0 :: out_last ' END PL/0'
exited 3 :: 2>&- :: warn.pl0 :: out_last ' END PL/0'
exited 0 :: 2>full :: prog.pl0 :: out_last ' END PL/0'
exited 3 :: 2>full :: -t prog.pl0 :: out_last ' END PL/0'
exited 3 :: >full :: prog.pl0 :: [ "$(wc -l < "$o/err")" = 1 ] && err_first 'pl0run: cannot write standard output: No space left on device'
exited 3 :: >full :: -q prog.pl0 :: err_first 'pl0run: cannot write standard output: No space left on device'
exited 3 :: >&- :: prog.pl0 :: err_first 'pl0run: cannot write standard output: Bad file descriptor'
exited 3 :: - :: --trace=/dev/full prog.pl0 :: err_has 'pl0run: cannot write /dev/full: No space left on device'
exited 3 :: - :: -l /dev/full prog.pl0 :: err_has 'pl0run: cannot write /dev/full: No space left on device'
exited 4 :: 2>full :: e30.pl0 :: out_has ' 30 error(s) in PL/0 program'
exited 64 :: 2>full :: -x prog.pl0 :: untouched
exited 141 :: |head :: -q endless.pl0 :: out_is '0' && err_empty
# Compile errors, run-time errors and the 31st error.
exited 4 :: - :: -q utf8_whole.pl0 :: err_last '1 error'
exited 4 :: - :: -q e30.pl0 :: err_last '30 errors' && err_lacks 'stopped after'
exited 4 :: - :: -q e31.pl0 :: err_has 'pl0run: e31.pl0: compilation stopped after 31 errors (at most 30)' && err_last '31 errors'
exited 1 :: - :: -q e30long.pl0 :: err_has 'e30long.pl0:33: error: source line too long (more than 4095 characters)' && err_last '31 errors' && err_lacks 'stopped after'
exited 2 :: - :: -q e30incomplete.pl0 :: err_last '31 errors' && err_lacks 'stopped after'
exited 5 :: - :: -q div.pl0 :: out_is '1\n2' && err_first 'div.pl0:2:14: error 31: division by zero' && err_last '1 error'
exited 5 :: - :: -q r30.pl0 :: err_last '30 errors' && err_lacks 'stopped after' && out_last '30'
exited 5 :: - :: -q r31.pl0 :: err_has 'pl0run: r31.pl0: the run stopped after 31 errors (at most 30)' && err_last '31 errors'
exited 5 :: - :: -q r30overflow.pl0 :: err_has "r30overflow.pl0:2:19: error: stack overflow: 'p' called itself 164 times; the machine has room for 500 cells, 3 per call" && err_last '31 errors' && err_lacks 'stopped after'
exited 124 :: - :: -q -s 1000 r30loop.pl0 :: err_last '30 errors' && err_has 'pl0run: r30loop.pl0: stopped after 1000 steps, the limit of --max-steps'
# The limits of the compiler: status 1; a source that ends early: 2.
exited 1 :: - :: -q long.pl0 :: err_first 'long.pl0:3: error: source line too long (more than 4095 characters)'
exited 1 :: - :: -q too_long.pl0 :: err_first 'too_long.pl0:102:7: error: program too long'
exited 1 :: - :: -q deep.pl0 :: err_has 'deep.pl0:5002:1: error: program nested too deeply (more than 5000 levels)'
exited 1 :: - :: -q names.pl0 :: err_first 'names.pl0:1:497: error: too many identifiers (more than 100 in scope)'
exited 2 :: - :: -q incomplete.pl0 :: err_first "incomplete.pl0:2:17: error: program incompleted: the source ends after 'end', before the final '.'"
exited 2 :: - :: -q empty.pl0 :: err_last '1 error'
# Files that cannot be opened: 255.
exited 255 :: - :: missing.pl0 :: err_has 'pl0run: cannot open missing.pl0: No such file or directory'
exited 255 :: - :: sub :: err_has 'pl0run: cannot open sub: Is a directory'
exited 255 :: - :: -l nowhere/x.sym prog.pl0 :: err_has 'pl0run: cannot open the listing nowhere/x.sym: No such file or directory' && absent nowhere
exited 255 :: - :: --trace=nowhere/t prog.pl0 :: err_has 'pl0run: cannot open the trace file nowhere/t: No such file or directory'
# The column after broken UTF-8: a byte of a broken sequence is a column.
exited 4 :: - :: -q utf8_cut3.pl0 :: err_first "utf8_cut3.pl0:3:15: error 1: 'y' is not declared" && err_has '      |               ^'
exited 4 :: - :: -q utf8_cut4.pl0 :: err_first "utf8_cut4.pl0:3:19: error 1: 'y' is not declared" && err_has $'      | \t          ^'
exited 4 :: - :: -q utf8_overlong.pl0 :: err_first "utf8_overlong.pl0:3:12: error 1: 'y' is not declared" && err_has '      |            ^'
exited 4 :: - :: -q utf8_whole.pl0 :: err_first "utf8_whole.pl0:3:10: error 1: 'y' is not declared" && err_has '      |          ^'
# Links: the listing is put in place by a rename, so a link of its name
# is replaced; the trace is written through its name, so a link is followed.
exited 0 :: - :: -l symlink_to_prog prog.pl0 :: plain symlink_to_prog && listing_in symlink_to_prog && unchanged prog.pl0
exited 0 :: - :: -q symlink_to_prog :: out_is '1' && unchanged symlink_to_prog
exited 0 :: - :: -q hardlink_to_prog :: out_is '1' && listing_in TAB.SYM
exited 0 :: - :: -l symlink_to_new prog.pl0 :: plain symlink_to_new && absent new.sym
exited 0 :: - :: --trace=hardlink_to_L prog.pl0 :: trace_in hardlink_to_L && trace_in L
exited 64 :: - :: -l hardlink_to_prog prog.pl0 :: usage "--listing: 'hardlink_to_prog' is FILE itself"
exited 64 :: - :: -l prog.pl0 symlink_to_prog :: usage "--listing: 'prog.pl0' is FILE itself"
exited 64 :: - :: -l prog.pl0 hardlink_to_prog :: usage "--listing: 'prog.pl0' is FILE itself"
exited 64 :: - :: -l sub/../prog.pl0 prog.pl0 :: usage "--listing: 'sub/../prog.pl0' is FILE itself"
exited 64 :: - :: --trace=symlink_to_prog prog.pl0 :: usage "--trace: 'symlink_to_prog' is FILE itself"
exited 64 :: - :: --trace=hardlink_to_prog prog.pl0 :: usage "--trace: 'hardlink_to_prog' is FILE itself"
exited 64 :: - :: --trace=prog.pl0 symlink_to_prog :: usage "--trace: 'prog.pl0' is FILE itself"
exited 64 :: - :: --trace=prog.pl0 hardlink_to_prog :: usage "--trace: 'prog.pl0' is FILE itself"
exited 64 :: - :: --trace=symlink_to_L -l L prog.pl0 :: usage "--trace: 'symlink_to_L' is the listing"
exited 64 :: - :: --trace=hardlink_to_L -l L prog.pl0 :: usage "--trace: 'hardlink_to_L' is the listing"
exited 64 :: - :: --trace=symlink_to_new -l new.sym prog.pl0 :: usage "--trace: 'symlink_to_new' is the listing"
exited 64 :: - :: --trace=symlink_to_tabsym prog.pl0 :: usage "--trace: 'symlink_to_tabsym' is the listing"
exited 64 :: - :: --trace=symlink_to_tabsym_by_sub prog.pl0 :: usage "--trace: 'symlink_to_tabsym_by_sub' is the listing"
exited 0 :: - :: --trace=symlink_to_tabsym -n prog.pl0 :: trace_in TAB.SYM
# The refusals of the man page: status 64, nothing touched.
exited 64 :: - :: (none) :: usage 'no FILE given'
exited 64 :: - :: -q :: usage 'no FILE given'
exited 64 :: - :: prog.pl0 warn.pl0 :: usage "extra operand 'warn.pl0'"
exited 64 :: - :: -x prog.pl0 :: usage "unknown option '-x'"
exited 64 :: - :: --frobnicate prog.pl0 :: usage "unknown option, or an argument it does not take: '--frobnicate'"
exited 64 :: - :: --max=5 prog.pl0 :: usage "unknown option, or an argument it does not take: '--max=5'"
exited 64 :: - :: --final=1 prog.pl0 :: usage "unknown option, or an argument it does not take: '--final=1'"
exited 64 :: - :: --no-listing=x prog.pl0 :: usage "unknown option, or an argument it does not take: '--no-listing=x'"
exited 64 :: - :: -t T prog.pl0 :: usage "extra operand 'prog.pl0'"
exited 64 :: - :: --trace T prog.pl0 :: usage "extra operand 'prog.pl0'"
exited 64 :: - :: --color never warn.pl0 :: usage "extra operand 'warn.pl0'"
exited 64 :: - :: prog.pl0 -s :: usage "option '-s' needs an argument"
exited 64 :: - :: prog.pl0 --max-steps :: usage "option '--max-steps' needs an argument"
exited 64 :: - :: prog.pl0 --max-output :: usage "option '--max-output' needs an argument"
exited 64 :: - :: prog.pl0 --engine :: usage "option '--engine' needs an argument"
exited 64 :: - :: prog.pl0 -l :: usage "option '-l' needs an argument"
exited 64 :: - :: prog.pl0 --listing :: usage "option '--listing' needs an argument"
exited 64 :: - :: -ql prog.pl0 :: usage 'no FILE given'
exited 64 :: - :: -s ten prog.pl0 :: usage "--max-steps: 'ten' is not a number"
exited 64 :: - :: -s -5 prog.pl0 :: usage "--max-steps: '-5' is not a number"
exited 64 :: - :: --max-steps=0 prog.pl0 :: usage "--max-steps: '0' is out of range (1 to 18446744073709551615)"
exited 64 :: - :: --max-steps=18446744073709551616 prog.pl0 :: usage "--max-steps: '18446744073709551616' is out of range (1 to 18446744073709551615)"
exited 64 :: - :: --max-output=ten prog.pl0 :: usage "--max-output: 'ten' is not a number"
exited 64 :: - :: --max-output=10k prog.pl0 :: usage "--max-output: '10k' is not a number"
exited 64 :: - :: --max-output=0 prog.pl0 :: usage "--max-output: '0' is out of range (1 to 18446744073709551615)"
exited 64 :: - :: --max-output=18446744073709551616 prog.pl0 :: usage "--max-output: '18446744073709551616' is out of range (1 to 18446744073709551615)"
exited 64 :: - :: --max-output= prog.pl0 :: usage "--max-output: '' is not a number"
exited 64 :: - :: --color=sometimes warn.pl0 :: usage "--color: 'sometimes' is not auto, always or never"
exited 64 :: - :: --color= warn.pl0 :: usage "--color: '' is not auto, always or never"
exited 64 :: - :: --engine=jit prog.pl0 :: usage "--engine: 'jit' is not reference, fast or native"
exited 64 :: - :: --engine= prog.pl0 :: usage "--engine: '' is not reference, fast or native"
exited 64 :: - :: --engine prog.pl0 :: usage "--engine: 'prog.pl0' is not reference, fast or native"
exited 64 :: - :: --listing= prog.pl0 :: usage '--listing: the PATH is empty'
exited 64 :: - :: --trace= prog.pl0 :: usage '--trace: the FILE is empty'
exited 64 :: - :: -n -l x.sym prog.pl0 :: usage '--no-listing and --listing ask for opposite things'
exited 64 :: - :: --listing x.sym --no-listing prog.pl0 :: usage '--no-listing and --listing ask for opposite things'
exited 64 :: - :: --trace=TAB.SYM prog.pl0 :: usage "--trace: 'TAB.SYM' is the listing"
exited 64 :: - :: --trace=x.sym -lx.sym prog.pl0 :: usage "--trace: 'x.sym' is the listing"
exited 64 :: - :: --trace=prog.pl0 prog.pl0 :: usage "--trace: 'prog.pl0' is FILE itself"
exited 64 :: - :: --listing=prog.pl0 prog.pl0 :: usage "--listing: 'prog.pl0' is FILE itself"
exited 64 :: - :: -x -h :: usage "unknown option '-x'"
CASES
echo "$n cases"
exit $fail
