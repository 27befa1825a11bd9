#!/usr/bin/env bash
# A run killed with SIGKILL while it loops keeps what it printed before: the
# echo, the listing and the values stored more than a fraction of a second
# before the kill, although its output goes to a file.
#   tests/process_kill_test.sh PL0
set -u
pl0=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

printf 'var x;\nbegin\n  x := 17;\n  x := 42;\n  while 1 = 1 do\nend.\n' > loop.pl0
echo loop.pl0 | "$pl0" > out.txt 2> err.txt &
pid=$!
sleep 0.5
kill -KILL "$pid"
wait "$pid"
status=$?
[ "$status" = 137 ] || fail "status $status, expected 137 (killed)"
grep -q '^         x := 42;$' out.txt || fail "no echo of the source"
grep -q '^[0-9]* JMP     0 ' out.txt || fail "no listing"
want='START PL/0
17
42'
[ "$(sed -n '/^START PL\/0$/,$p' out.txt)" = "$want" ] || fail "values lost: $(cat out.txt)"
exit 0
