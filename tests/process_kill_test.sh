#!/usr/bin/env bash
# A run killed with SIGKILL while it loops keeps what it printed before: the
# echo, the listing and the values stored more than a fraction of a second
# before the kill, although its output goes to a file.
#   tests/process_kill_test.sh PL0 WAIT_STATUS
# WAIT_STATUS (tests/process/wait_status.cpp) tells the death by SIGKILL
# from an exit with status 137.
set -u
pl0=$1
wait_status=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

printf 'var x;\nbegin\n  x := 17;\n  x := 42;\n  while 1 = 1 do\nend.\n' > loop.pl0
echo loop.pl0 > name.txt
"$wait_status" status.txt "$pl0" < name.txt > out.txt 2> err.txt &
wrapper=$!
for _ in $(seq 100); do [ -s status.txt ] && break; sleep 0.1; done
sleep 0.5
kill -KILL "$(sed -n 1p status.txt)"
wait "$wrapper" || fail "the wrapper could not run pl0"
how=$(sed -n 2p status.txt)
[ "$how" = "killed by signal 9" ] || fail "$how, expected killed by signal 9"
grep -q '^         x := 42;$' out.txt || fail "no echo of the source"
grep -q '^[0-9]* JMP     0 ' out.txt || fail "no listing"
want='START PL/0
17
42'
[ "$(sed -n '/^START PL\/0$/,$p' out.txt)" = "$want" ] || fail "values lost: $(cat out.txt)"
exit 0
