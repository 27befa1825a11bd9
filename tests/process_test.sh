#!/usr/bin/env bash
# End-to-end checks that need the real process: signals, broken pipes, full
# or closed standard output, big and vanishing sources.
#   tests/process_test.sh PL0 CHECK WAIT_STATUS
# pl0 runs under WAIT_STATUS (tests/process/wait_status.cpp), which tells an
# exit status from a death by a signal; its input is in a file before it
# starts, and its limits are set in its own process: 64 MB per file and,
# unless it is built with AddressSanitizer, 1 GB of address space.
set -u
pl0=$1
check=$2
wait_status=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

limits='ulimit -f 65536'
ldd "$pl0" 2>/dev/null | grep -q libasan || limits+='; ulimit -v 1048576'
# start_pl0 NAME: pl0 in the background, reading NAME at its prompt, with
# standard output and error as the caller redirects them; pid_of_pl0 then
# gives its pid, and finish_pl0 waits for it and puts how it ended in $how.
start_pl0() {
  printf '%s\n' "$1" > name.txt
  rm -f status.txt
  (eval "$limits"; exec "$wait_status" status.txt "$pl0") < name.txt &
  wrapper=$!
}
pid_of_pl0() {
  for _ in $(seq 100); do [ -s status.txt ] && break; sleep 0.1; done
  sed -n 1p status.txt
}
finish_pl0() {
  wait "$wrapper" || fail "the wrapper could not run pl0"
  how=$(sed -n 2p status.txt)
}
# run_pl0 NAME: the same in the foreground.
run_pl0() {
  start_pl0 "$1"
  finish_pl0
}

endless='var x;
begin x := 0; while 1 = 1 do x := x + 1 end.'
# For output to a file: 0 to 2000, then a loop that stores nothing.
count_then_spin='var x;
begin x := 0; while x < 2000 do x := x + 1; while 1 = 1 do end.'

# The lines after START PL/0 count 0, 1, 2, ... (wrapping at 32767) and the
# file ends with a whole line.
check_counting() {
  [ "$(tail -c 1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || fail "last line of $1 is cut"
  awk '/^START PL\/0$/ { on = 1; want = -1; next }
       on { n++; want = want + 1; if (want == 32768) want = -32768
            if ($0 != want) { print "line " NR ": " $0 " where " want " belongs"; bad = 1; exit } }
       END { if (!on) { print "no START"; bad = 1 } if (n < 2) { print "too few values"; bad = 1 } exit bad }' "$1" \
    || fail "values in $1 do not count up"
}

case $check in
  interrupt|terminate)
    sig=INT; want=130
    [ "$check" = terminate ] && { sig=TERM; want=143; }
    printf '%s\n' "$count_then_spin" > loop.pl0
    # The file is bounded (64 MB) should the signal never come.
    start_pl0 loop.pl0 > out.txt 2> err.txt
    pid=$(pid_of_pl0)
    for _ in $(seq 50); do [ -s out.txt ] && grep -q START out.txt && break; sleep 0.1; done
    sleep 0.3
    kill -"$sig" "$pid"
    finish_pl0
    [ "$how" = "exited $want" ] || fail "$how after SIG$sig, expected exited $want"
    [ -s err.txt ] && fail "standard error: $(cat err.txt)"
    check_counting out.txt
    [ "$(wc -l < out.txt)" -gt 1000 ] || fail "only $(wc -l < out.txt) lines before the signal"
    ;;
  broken_pipe)
    printf '%s\n' "$endless" > loop.pl0
    run_pl0 loop.pl0 2> err.txt | head -n 3 > out.txt
    how=$(sed -n 2p status.txt)
    [ "$how" = "exited 141" ] || fail "$how when the reader went away, expected exited 141"
    [ -s err.txt ] && fail "standard error: $(cat err.txt)"
    [ "$(wc -l < out.txt)" = 3 ] || fail "head saw $(wc -l < out.txt) lines"
    ;;
  full_disk|closed_stdout)
    printf 'var x;\nbegin x := 1 end.\n' > p.pl0
    if [ "$check" = full_disk ]; then
      [ -w /dev/full ] || { echo "no /dev/full: skipped"; exit 77; }
      run_pl0 p.pl0 > /dev/full 2> err.txt
    else
      run_pl0 p.pl0 >&- 2> err.txt
    fi
    [ "$how" = "exited 3" ] || fail "$how, expected exited 3"
    [ "$(wc -l < err.txt)" = 1 ] || fail "standard error has $(wc -l < err.txt) lines: $(cat err.txt)"
    grep -q '^pl0: cannot write standard output: ' err.txt || fail "message: $(cat err.txt)"
    ;;
  dev_null_stdin)
    (eval "$limits"; exec "$wait_status" status.txt "$pl0") < /dev/null > out.txt 2> err.txt
    how=$(sed -n 2p status.txt)
    [ "$how" = "exited 255" ] || fail "$how, expected exited 255"
    printf 'Zadej jmeno souboru obsahujiciho zdrojovy text: \nno file name given\n' | cmp -s - out.txt || fail "output: $(cat out.txt)"
    [ -e TAB.SYM ] && fail "TAB.SYM was created"
    ;;
  ten_megabyte_source)
    # 10 MB of empty statements: echoed line for line, no code of their own.
    line=$(printf '; %.0s' $(seq 40))
    { echo 'var x;'; echo 'begin x := 1'; yes "$line" | head -n 131072; echo 'end.'; } > big.pl0
    [ "$(wc -c < big.pl0)" -gt 10000000 ] || fail "source too small"
    run_pl0 big.pl0 > out.txt 2> err.txt
    [ "$how" = "exited 0" ] || fail "$how"
    { printf 'Zadej jmeno souboru obsahujiciho zdrojovy text: '
      sed 's/^/       /' big.pl0
      printf '1 INT     0     4\n2 LIT     0     1\n3 STO     0     3\n4 RET     0     0\n'
      printf '\nno error in PL/0 program\nSTART PL/0\n1\n END PL/0\n'; } > want.txt
    cmp -s want.txt out.txt || fail "console output differs"
    ;;
  source_removed)
    printf 'var x;\nbegin x := 5 end.\n' > p.pl0
    run_pl0 p.pl0 > out1.txt
    [ "$how" = "exited 0" ] || fail "first run: $how"
    rm p.pl0
    run_pl0 p.pl0 > out2.txt
    [ "$how" = "exited 255" ] || fail "$how after the source was removed"
    grep -q 'Nepodarilo se otevrit soubor se zdrojovym textem \[p.pl0\]' out2.txt || fail "message: $(cat out2.txt)"
    [ -s TAB.SYM ] && fail "TAB.SYM not emptied"
    ;;
  source_not_readable)
    if [ "$(id -u)" = 0 ]; then echo "root reads every file: skipped"; exit 77; fi
    printf 'begin end.\n' > p.pl0
    chmod 000 p.pl0
    run_pl0 p.pl0 > out.txt
    [ "$how" = "exited 255" ] || fail "$how"
    ;;
  *) fail "unknown check $check" ;;
esac
echo "ok: $check"
