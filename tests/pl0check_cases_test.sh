#!/usr/bin/env bash
# pl0check with SPECs of several cases over tests/grading/cases, a class of
# one assignment (the sum of the squares 1..n, in s) written in many ways:
# right ones, a written-out answer, one without the constant n, one short,
# one that stops after its values are right, one that does not compile.
#   pl0check_cases_test.sh PL0CHECK SOURCE_DIR CHECK
#   scores        squares.spec: cases, points, partial credit, the case table
#   credit        the same programs without credit for a stopped run
#   requirements  form.spec: each requirement met and missed
#   define        --define, and --reference running each case
#   feedback      --feedback: one file per student, byte for byte
#   csv           the gradebook, byte for byte, and as a CSV reader takes it
#   similar       --similar groups the renamed program with its original
#   formats       every format at -j 1 and -j 8, read by its consumer
#   usage         bad scored SPECs and options: status 64, nothing graded
set -u
pl0check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$2" && pwd)
check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$root/tests/grading/." "$work/"
cd "$work" || exit 2
fail=0
limits=(--max-steps=100000 --max-output=2000)

report() {  # arguments of pl0check; the report into out, the status into status
  "$pl0check" "$@" > out 2> err
  status=$?
}
expect_status() {
  [ "$status" = "$1" ] || { echo "$2: exit status $status, expected $1"; cat err; fail=1; }
}
same() {  # expected file, got file, what
  cmp -s "$1" "$2" || { echo "$3 differs:"; diff "$1" "$2"; fail=1; }
}
has_line() {  # line, what
  grep -qxF -- "$1" out || { echo "$2: no line '$1' in:"; cat out; fail=1; }
}

case $check in
  scores)
    report -e squares.spec "${limits[@]}" cases
    expect_status 1 "the class"
    same expect/cases.txt out "the scored report"
    [ -s err ] && { echo "unexpected standard error:"; cat err; fail=1; }
    # The written-out answer passes its own case and fails the others.
    has_line 'cases/hardcoded.pl0: wrong: case three: s = 385, expected 14; case four: s = 385, expected 30 (2 of 7 points)' "the written-out answer"
    # Right programs only: status 0, every point.
    report -e squares.spec "${limits[@]}" cases/loop.pl0 cases/recursive.pl0
    expect_status 0 "two right programs"
    has_line '2 programs: 2 pass; 14 of 14 points' "two right programs"
    ;;
  credit)
    # With credit: partial, values right when the run stopped earn their
    # points; with credit: none (the default too) they earn nothing.
    report -e squares.spec "${limits[@]}" cases/divides_after.pl0 cases/endless_after.pl0
    grep -q '^cases/divides_after.pl0: run-time error: .*(7 of 7 points)$' out &&
      grep -q '^cases/endless_after.pl0: output limit: .*(7 of 7 points)$' out ||
      { echo "credit: partial:"; cat out; fail=1; }
    for rule in 'credit: none' ''; do
      sed "s/^credit: partial\$/$rule/" squares.spec > strict.spec
      report -e strict.spec "${limits[@]}" cases/divides_after.pl0 cases/endless_after.pl0
      grep -q '^cases/divides_after.pl0: run-time error: .*(0 of 7 points)$' out &&
        grep -q '^cases/endless_after.pl0: output limit: .*(0 of 7 points)$' out ||
        { echo "'$rule':"; cat out; fail=1; }
    done
    # A case worth its points all or nothing: one wrong value, no points.
    printf 'credit: partial\n[case both]\npoints: 4\nconst n = 3\ns = 14\ni = 3\n' > whole.spec
    report -e whole.spec cases/loop.pl0
    has_line 'cases/loop.pl0: wrong: i = 4, expected 3 (0 of 4 points)' "a case all or nothing"
    ;;
  requirements)
    report -e form.spec "${limits[@]}" cases
    expect_status 1 "the class"
    same expect/form.txt out "the report of the requirements"
    ;;
  define)
    # The reference runs with each case's constants, and gives its values.
    report -r squares.pl0 -e inputs.spec --vars=s "${limits[@]}" cases
    same expect/inputs.txt out "--reference with cases"
    # --define sets a constant in the one case, of both programs.
    report -r squares.pl0 --define n=3 --vars=s cases/loop.pl0 cases/hardcoded.pl0 cases/no_constant.pl0
    has_line 'cases/loop.pl0: pass' "--define"
    has_line 'cases/hardcoded.pl0: wrong: s = 385, expected 14' "--define"
    has_line 'cases/no_constant.pl0: no constant: the program has no constant n' "--define"
    # A case that sets n itself keeps its own value.
    report -e squares.spec --define n=1 "${limits[@]}" cases/loop.pl0
    expect_status 0 "--define beside the cases' own"
    # The old form with --define: a constant the program lacks is a verdict.
    report -e sum.spec --define=m=4 class/pass_counting_up.pl0
    has_line 'class/pass_counting_up.pl0: no constant: the program has no constant m' "--define with the old form"
    report -r reference.pl0 --define n=3 cases/loop.pl0
    expect_status 64 "a reference without the constant"
    [ "$(cat err)" = 'pl0check: the reference reference.pl0 has no constant n' ] ||
      { echo "the reference without the constant:"; cat err; fail=1; }
    ;;
  feedback)
    mkdir -p students/alice students/bob
    cp cases/loop.pl0 students/alice/first.pl0
    cp cases/hardcoded.pl0 students/alice/second.pl0
    cp class/compile_errors.pl0 students/bob/main.pl0
    cp cases/endless_after.pl0 students/carol.pl0
    cp cases/ends_early.pl0 students/erin.pl0
    cp cases/no_constant.pl0 students/.dave.pl0  # not graded: no feedback
    report -e form.spec "${limits[@]}" --feedback=fb students
    expect_status 1 "feedback"
    (cd fb && ls -A) > names
    printf 'alice.txt\nbob.txt\ncarol.txt\nerin.txt\n' > want_names
    same want_names names "the feedback files"
    for f in alice bob carol erin; do same "expect/feedback/$f.txt" "fb/$f.txt" "the feedback of $f"; done
    # What the student reads stands without the SPEC: the case's constants
    # and each value expected are in it.
    grep -q 'with the constant n = 3' fb/alice.txt && grep -q 's: expected 14, found 385' fb/alice.txt ||
      { echo "the feedback does not say what was expected"; fail=1; }
    # The same at every -j, and the report is the report without feedback.
    mv out with
    report -e form.spec "${limits[@]}" students
    same with out "the report with --feedback"
    report -e form.spec "${limits[@]}" -j 8 --feedback=fb8 students
    for f in alice bob carol erin; do same "fb/$f.txt" "fb8/$f.txt" "the feedback of $f at -j 8"; done
    # A student on the roster without a program is told so.
    printf 'alice\nzed\n' > roster
    report -e form.spec "${limits[@]}" --roster=roster --feedback=fbr students
    grep -qx 'The program was not run: on the roster, but no program was found' fbr/zed.txt ||
      { echo "the feedback of a missing student:"; cat fbr/zed.txt; fail=1; }
    ;;
  csv)
    report -e squares.spec "${limits[@]}" --format=csv cases
    same expect/cases.csv out "the gradebook"
    # Names a spreadsheet would misread are quoted and kept as text.
    mkdir odd && cp cases/loop.pl0 'odd/=sum(a,"b").pl0'
    report -e squares.spec "${limits[@]}" --format=csv odd
    if command -v python3 > /dev/null; then
      python3 - out <<'PY' || fail=1
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='')))
assert rows[0] == ['student', 'file', 'verdict', 'ten', 'three', 'four', 'score', 'worth'], rows[0]
assert rows[1] == ["'=sum(a,\"b\")", "odd/=sum(a,\"b\").pl0", 'pass', '2', '2', '3', '7', '7'], rows[1]
assert len(rows) == 2, rows
PY
    fi
    ;;
  similar)
    # renamed.pl0 is loop.pl0 with another name and layout; no_constant.pl0
    # writes 10 where loop.pl0 has the constant n, which compiles alike;
    # one_off.pl0 stops one short, other code.
    report -e squares.spec "${limits[@]}" --similar cases
    sed -n '/^similar code/,$p' out > got
    printf 'similar code (a hint, not a verdict): 1 group\n  3 programs: cases/loop.pl0 cases/no_constant.pl0 cases/renamed.pl0\n' > want
    same want got "the groups"
    # A hint only: the verdicts are those without --similar.
    sed '/^$/,$d' out > verdicts
    sed '/^$/,$d' expect/cases.txt > want
    same want verdicts "the verdicts with --similar"
    report -e squares.spec "${limits[@]}" --similar --format=json cases
    if command -v jq > /dev/null; then
      got=$(jq -c 'select(.similar) | .similar' out)
      [ "$got" = '[{"size":3,"files":["cases/loop.pl0","cases/no_constant.pl0","cases/renamed.pl0"]}]' ] ||
        { echo "similar in JSON: $got"; fail=1; }
      tail -1 out | grep -q '"summary"' || { echo "the summary is not the last line"; fail=1; }
    fi
    ;;
  formats)
    for format in text tap junit json csv; do
      report -e squares.spec "${limits[@]}" --similar --format=$format -j 1 cases
      mv out one
      report -e squares.spec "${limits[@]}" --similar --format=$format -j 8 cases
      same one out "--format=$format at -j 1 and -j 8"
      case $format in
        tap) command -v prove > /dev/null && { prove --exec cat out > prove.txt 2>&1
             grep -q 'Failed 7/11 subtests' prove.txt || { echo "prove read:"; cat prove.txt; fail=1; }; } ;;
        junit) command -v xmllint > /dev/null && { xmllint --noout --schema "$root/tests/junit.xsd" out 2>&1 |
             grep -v ' validates$' && fail=1
             got=$(xmllint --xpath 'string(//testsuite/properties/property[@name="score"]/@value)' out)
             [ "$got" = 44 ] || { echo "the JUnit total score: '$got'"; fail=1; }; } ;;
        json) command -v jq > /dev/null && {
             got=$(jq -c 'select(.summary) | [.summary.score, .summary.worth]' out)
             [ "$got" = '[44,77]' ] || { echo "the JSON summary's score: $got"; fail=1; }
             got=$(jq -c 'select(.file == "cases/hardcoded.pl0") | [.score, (.cases | map(.score))]' out)
             [ "$got" = '[2,[2,0,0]]' ] || { echo "the JSON scores: $got"; fail=1; }; } ;;
      esac
    done
    ;;
  usage)
    printf 's = 1\n' > values.spec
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
-e|squares.spec|--define|n|cases=>pl0check: --define: 'n' is not 'name = value'
-e|squares.spec|--define|N=3|cases=>pl0check: --define: 'N' is not a name (a-z, then a-z and 0-9)
-e|squares.spec|--define|n=-1|cases=>pl0check: --define: '-1' is not a constant of PL/0 (0 to 2048)
-e|squares.spec|--feedback=|cases=>pl0check: --feedback: no DIR given
-e|values.spec|-r|squares.pl0|cases=>pl0check: --expect and --reference are two expectations: give one
-r|squares.pl0|-e|form.spec|cases=>pl0check: --expect and --reference are two expectations: give one
CASES
    printf '[case a]\nconst n = 3\n' > novalues.spec
    report -e novalues.spec cases
    expect_status 64 "a case without values"
    [ "$(cat err)" = 'pl0check: novalues.spec: the case a has no '"'"'name = value'"'"' line' ] ||
      { echo "a case without values:"; cat err; fail=1; }
    printf 'require: recursion\n[case a]\nrequire: procedure\npoints: x\n[case a]\ns = 1\n' > bad.spec
    report -e bad.spec cases
    want="pl0check: bad.spec:3: 'require:' is set before the first case
pl0check: bad.spec:4: 'x' is not a number of points (0 to 1000000)
pl0check: bad.spec:5: the case 'a' is given twice"
    [ "$(cat err)" = "$want" ] || { echo "the bad SPEC:"; diff <(echo "$want") err; fail=1; }
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
exit $fail
