#!/usr/bin/env bash
# pl0check over the class folder tests/grading/class, which holds a program
# for every verdict and a file that is not a program; a FIFO (not graded)
# and a link to nothing (cannot be read) are made in the copy. Each check reads the report the way its consumer
# does; a check whose consumer is missing exits 77, a skip.
#   pl0check_test.sh PL0CHECK SOURCE_DIR CHECK
#   verdicts  the text report, byte for byte, and the exit status
#   jobs      -j 1 and -j 8 give the same report in every format
#   tap       prove reads the TAP report
#   junit     xmllint validates the JUnit report against tests/junit.xsd
#   json      jq (or python3) reads every line of the JSON report
#   reference --reference, --vars and --output
#   usage     bad command lines, SPECs and references: status 64, nothing graded
set -u
pl0check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$2" && pwd)
src=$root/tests/grading
check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$src/." "$work/"
cd "$work" || exit 2
mkfifo class/not_graded_fifo.pl0 || exit 2
ln -s missing.pl0 class/unreadable_link.pl0
fail=0
# Small limits keep the endless programs short; the defaults are checked once.
limits=(--max-steps=200000 --max-output=2000)

report() {  # arguments of pl0check; the report into out, the status into status
  "$pl0check" "$@" > out 2> err
  status=$?
}
expect_status() {
  [ "$status" = "$1" ] || { echo "$2: exit status $status, expected $1"; cat err; fail=1; }
}
need() {
  command -v "$1" > /dev/null || { echo "$1 is not installed (Debian package $2)"; exit 77; }
}

case $check in
  verdicts)
    report -e sum.spec -j 4 class
    expect_status 1 "the class"
    cmp -s out expect/class.txt || { echo "the report differs:"; diff expect/class.txt out; fail=1; }
    [ -s err ] && { echo "unexpected standard error:"; cat err; fail=1; }
    # The default limits stop an endless loop and an endless printer too.
    report -e sum.spec class/step_limit.pl0 class/output_limit.pl0
    grep -qx 'class/step_limit.pl0: step limit: stopped after 10000000 steps, the limit of --max-steps' out ||
      { echo "the default step limit:"; cat out; fail=1; }
    grep -qx 'class/output_limit.pl0: output limit: stopped after 1000000 bytes of stored values, the limit of --max-output' out ||
      { echo "the default output limit:"; cat out; fail=1; }
    # Every program passes: status 0. A missing FILE is a verdict, not a stop.
    report -e sum.spec class/pass_counting_up.pl0 class/sub
    expect_status 0 "two passing programs"
    report -e sum.spec class/pass_counting_up.pl0 no-such.pl0
    expect_status 1 "a missing file"
    grep -qx 'no-such.pl0: cannot be read: No such file or directory' out ||
      { echo "a missing file:"; cat out; fail=1; }
    grep -qx 'class/pass_counting_up.pl0: pass' out || { echo "a missing file stopped the others"; fail=1; }
    # Every run gets the compiler's stack, whatever the shell's limit: 4900
    # levels of parentheses, the reference's too, under a stack of 256 KB.
    { printf 'var x;\nbegin x := '; printf '(\n%.0s' $(seq 4900); printf 7
      printf ')\n%.0s' $(seq 4900); printf 'end.\n'; } > deep.pl0
    (ulimit -s 256 && "$pl0check" -r deep.pl0 -j 2 deep.pl0 deep.pl0 > out 2> err)
    status=$?
    expect_status 0 "deep nesting under a small stack limit"
    # A folder without programs is told, and no program is no pass.
    mkdir empty
    report -e sum.spec empty
    expect_status 1 "an empty folder"
    grep -qx 'pl0check: empty: no .pl0 file in this folder' err || { echo "the empty folder is not told"; fail=1; }
    ;;
  jobs)
    for format in text tap junit json; do
      report -e sum.spec "${limits[@]}" --format=$format -j 1 class
      mv out one
      report -e sum.spec "${limits[@]}" --format=$format -j 8 class
      cmp -s one out || { echo "--format=$format: -j 1 and -j 8 differ"; diff one out | head; fail=1; }
      grep -q 'pass' one || { echo "--format=$format: an empty report"; fail=1; }
    done
    ;;
  tap)
    need prove perl
    report -e sum.spec "${limits[@]}" --format=tap class
    prove --exec cat out > prove.txt 2>&1 && { echo "prove passed a failing class"; fail=1; }
    grep -q 'Failed 8/14 subtests' prove.txt || { echo "prove read:"; cat prove.txt; fail=1; }
    report -e sum.spec --format=tap class/sub class/pass_counting_up.pl0
    prove --exec cat out > prove.txt 2>&1 || { echo "prove failed a passing class:"; cat prove.txt; fail=1; }
    grep -q 'Result: PASS' prove.txt || { echo "prove read:"; cat prove.txt; fail=1; }
    ;;
  junit)
    need xmllint libxml2-utils
    report -e sum.spec "${limits[@]}" --format=junit class
    xmllint --noout --schema "$root/tests/junit.xsd" out 2>&1 | grep -v ' validates$' && fail=1
    for attribute in tests:14 failures:7 errors:1 skipped:2; do
      got=$(xmllint --xpath "string(/testsuites/testsuite/@${attribute%%:*})" out)
      [ "$got" = "${attribute#*:}" ] || { echo "${attribute%%:*}=$got, expected ${attribute#*:}"; fail=1; }
    done
    got=$(xmllint --xpath 'count(//testcase[not(failure) and not(error) and not(skipped)])' out)
    [ "$got" = 4 ] || { echo "$got passing test cases, expected 4"; fail=1; }
    got=$(xmllint --xpath 'string(//testcase[@name="class/wrong_one_short.pl0"]/failure/@type)' out)
    [ "$got" = wrong ] || { echo "the failure of wrong_one_short is '$got'"; fail=1; }
    # A file name with a control byte, a byte that is not UTF-8 and markup.
    mkdir odd && printf 'var s;\nbegin s := 385 end.\n' > "odd/$(printf 'a\001b\377<&>".pl0')"
    report -e sum.spec --format=junit odd
    expect_status 0 "an odd file name"
    xmllint --noout --schema "$root/tests/junit.xsd" out 2>&1 | grep -v ' validates$' && fail=1
    ;;
  json)
    report -e sum.spec "${limits[@]}" --format=json class
    if command -v jq > /dev/null; then
      jq -e . out > /dev/null || { echo "jq cannot read the report"; fail=1; }
      got=$(jq -r 'select(.file) | .verdict' out | sort | uniq -c | awk '{print $2 "=" $1}' | tr '\n' ' ')
      want='compile_errors=1 not_graded=2 output_limit=1 pass=4 run_error=2 step_limit=1 unreadable=1 wrong=2 '
      [ "$got" = "$want" ] || { echo "verdicts $got, expected $want"; fail=1; }
      got=$(jq -c 'select(.file == "class/wrong_one_short.pl0") | .differences' out)
      [ "$got" = '[{"name":"s","expected":385,"found":285}]' ] || { echo "differences $got"; fail=1; }
      got=$(jq -c 'select(.summary) | .summary' out)
      want='{"programs":12,"pass":4,"wrong":2,"compile_errors":1,"run_error":2,"step_limit":1,"output_limit":1,"unreadable":1,"not_graded":2,"missing":0,"outside_link":0,"too_large":0,"out_of_memory":0,"no_constant":0,"requirement":0}'
      [ "$got" = "$want" ] || { echo "summary $got"; fail=1; }
      [ "$(jq -c 'select(.summary)' out | wc -l)" = 1 ] && tail -1 out | grep -q '"summary"' ||
        { echo "the summary is not the last line"; fail=1; }
      # A file name with a control byte, a byte that is not UTF-8 and quotes.
      mkdir odd && printf 'var s;\nbegin s := 385 end.\n' > "odd/$(printf 'a\001b\377"\\'.pl0)"
      report -e sum.spec --format=json odd
      got=$(jq -r 'select(.file) | .verdict' out)
      [ "$got" = pass ] || { echo "an odd file name: '$got'"; cat out; fail=1; }
    else
      need python3 python3
      python3 -m json.tool --json-lines out > /dev/null || { echo "python3 cannot read the report"; fail=1; }
    fi
    ;;
  reference)
    # The reference's final state is s and i; with --vars=s, the same
    # verdicts as the SPEC.
    report -r reference.pl0 --vars=s "${limits[@]}" class
    mv out by_reference
    report -e sum.spec "${limits[@]}" class
    cmp -s by_reference out || { echo "--reference --vars=s and the SPEC differ:"; diff out by_reference; fail=1; }
    # All of the reference's variables: i counts too.
    report -r reference.pl0 class/pass_counter_stored_last.pl0
    grep -qx 'class/pass_counter_stored_last.pl0: wrong: i = 0, expected 11' out ||
      { echo "--reference:"; cat out; fail=1; }
    # --output: the stored values, in order.
    report -r reference.pl0 --vars=s -o class/pass_counting_up.pl0 class/pass_counter_stored_last.pl0
    grep -qx 'class/pass_counting_up.pl0: pass' out || { echo "--output:"; cat out; fail=1; }
    grep -qx 'class/pass_counter_stored_last.pl0: wrong: stored value 1 is 10, expected 0' out ||
      { echo "--output:"; cat out; fail=1; }
    ;;
  usage)
    printf 'var s;\nbegin s := 1 end.\n' > endless_not.pl0
    printf 'var s;\nbegin s := 1; while 1 = 1 do begin end end.\n' > endless.pl0
    printf 's = 385\nt == 3\n2x = 1\ns = 1\nu = 40000\nv = ten\n' > bad.spec
    printf '# nothing\n\n' > empty.spec
    # the arguments, separated by |, then => and the first line of standard error
    while IFS= read -r line; do
      argline=${line%%=>*}
      want=${line#*=>}
      IFS='|' read -r -a args <<< "$argline"
      "$pl0check" "${args[@]}" < /dev/null > out 2> err
      status=$?
      problems=""
      [ "$status" = 64 ] || problems+=" status $status;"
      [ "$(head -n 1 err)" = "$want" ] || problems+=" first line '$(head -n 1 err)';"
      [ -s out ] && problems+=" standard output not empty;"
      [ -n "$problems" ] && { echo "pl0check $argline:$problems"; fail=1; }
    done <<'CASES'
-e|sum.spec=>pl0check: no FILE given
class=>pl0check: no expectation: give --expect=SPEC or --reference=FILE
-e|sum.spec|-r|reference.pl0|class=>pl0check: --expect and --reference are two expectations: give one
-e|sum.spec|-o|class=>pl0check: --output needs --reference
-e|sum.spec|-x|class=>pl0check: unknown option '-x'
-e|sum.spec|--frobnicate|class=>pl0check: unknown option, or an argument it does not take: '--frobnicate'
-e|sum.spec|--output=yes|class=>pl0check: unknown option, or an argument it does not take: '--output=yes'
class|-e=>pl0check: option '-e' needs an argument
-e|sum.spec|-j|0|class=>pl0check: --jobs: '0' is out of range (1 to 1024)
-e|sum.spec|--jobs=1025|class=>pl0check: --jobs: '1025' is out of range (1 to 1024)
-e|sum.spec|-s|ten|class=>pl0check: --max-steps: 'ten' is not a number
-e|sum.spec|--max-steps=0|class=>pl0check: --max-steps: '0' is out of range (1 to 18446744073709551615)
-e|sum.spec|--max-output=-1|class=>pl0check: --max-output: '-1' is not a number
-e|sum.spec|--format=xml|class=>pl0check: --format: 'xml' is not text, tap, junit, json or csv
-e|sum.spec|--vars=|class=>pl0check: --vars: no NAME given
-e|missing.spec|class=>pl0check: cannot read the SPEC missing.spec: No such file or directory
-e|class|class=>pl0check: cannot read the SPEC class: Is a directory
-e|bad.spec|class=>pl0check: bad.spec:2: '= 3' is not a number
-e|empty.spec|class=>pl0check: empty.spec: no 'name = value' line
-e|sum.spec|--vars=s,t|class=>pl0check: --vars: sum.spec has no variable 't'
-r|endless.pl0|--max-steps=1000|class=>pl0check: the reference endless.pl0 does not pass: step limit: stopped after 1000 steps, the limit of --max-steps
-r|endless.pl0|--max-steps=1|class=>pl0check: the reference endless.pl0 does not pass: step limit: stopped after 1 step, the limit of --max-steps
-r|endless.pl0|--max-output=1|class=>pl0check: the reference endless.pl0 does not pass: output limit: stopped after 1 byte of stored values, the limit of --max-output
-r|class/compile_errors.pl0|class=>pl0check: the reference class/compile_errors.pl0 does not pass: compile errors: 2 errors, the first: class/compile_errors.pl0:3:17: error 10: ';' expected after '1' between two statements, found 'while'
-r|missing.pl0|class=>pl0check: the reference missing.pl0 does not pass: cannot be read: No such file or directory
-r|endless_not.pl0|--vars=q|class=>pl0check: --vars: the reference endless_not.pl0 has no variable 'q'
CASES
    # Every bad line of a SPEC is told.
    "$pl0check" -e bad.spec class > out 2> err
    want="pl0check: bad.spec:2: '= 3' is not a number
pl0check: bad.spec:3: '2x' is not a name (a-z, then a-z and 0-9)
pl0check: bad.spec:4: 's' is given twice
pl0check: bad.spec:5: '40000' is out of range (-32768 to 32767)
pl0check: bad.spec:6: 'ten' is not a number"
    [ "$(cat err)" = "$want" ] || { echo "the bad SPEC:"; diff <(echo "$want") err; fail=1; }
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
exit $fail
