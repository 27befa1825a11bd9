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
#   entries   every operand and folder entry gets a line; one file named twice
#             is graded once; links out of the folder refused; a roster
#   shard     --shard=K/N, and the merge of the shards gives one run's report
#   names     names with odd bytes in every format, read back byte for byte
#   limits    --max-source, out of memory and deep folders under a limit of
#             the child's address space, a full device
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
    # A name given twice is compared once; each --vars adds its names.
    printf 'var s, i;\nbegin s := 1; i := 2 end.\n' > two.pl0
    report -r reference.pl0 --vars=s,s two.pl0
    grep -qx 'two.pl0: wrong: s = 1, expected 385' out || { echo "--vars=s,s:"; cat out; fail=1; }
    report -r reference.pl0 --vars=s --vars=i two.pl0
    grep -qx 'two.pl0: wrong: s = 1, expected 385; i = 2, expected 11' out || { echo "--vars twice:"; cat out; fail=1; }
    report -r reference.pl0 --vars=i --vars=s,i two.pl0
    grep -qx 'two.pl0: wrong: i = 2, expected 11; s = 1, expected 385' out || { echo "--vars in order:"; cat out; fail=1; }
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
-e|sum.spec|--vars=s|--vars=|class=>pl0check: --vars: no NAME given
-e|sum.spec|--shard=1|class=>pl0check: --shard: '1' is not K/N with 1 <= K <= N
-e|sum.spec|--shard=0/3|class=>pl0check: --shard: '0/3' is not K/N with 1 <= K <= N
-e|sum.spec|--shard=4/3|class=>pl0check: --shard: '4/3' is not K/N with 1 <= K <= N
-e|sum.spec|--shard=1/3x|class=>pl0check: --shard: '1/3x' is not K/N with 1 <= K <= N
-e|sum.spec|--shard=-1/3|class=>pl0check: --shard: '-1/3' is not K/N with 1 <= K <= N
-e|sum.spec|--max-source=0|class=>pl0check: --max-source: '0' is out of range (1 to 18446744073709551615)
-e|sum.spec|--roster=missing.txt|class=>pl0check: cannot read the roster missing.txt: No such file or directory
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
  entries)
    ok='var s;\nbegin s := 385 end.\n'
    mkdir -p c/x.pl0 c/.hidden c/sub d
    printf "$ok" > c/ok.pl0; printf "$ok" > c/x.pl0/in.pl0; printf "$ok" > c/.pl0
    printf "$ok" > c/A30_upper.PL0; printf "$ok" > c/UPPER.Pl0; printf "$ok" > c/.hidden/h.pl0
    printf "$ok" > c/sub/deep.pl0; printf 'root word secret\n' > d/secret.pl0
    mkfifo c/fifo.pl0
    ln -s ok.pl0 c/link_in.pl0; ln -s ../d/secret.pl0 c/link_out.pl0; ln -s ../d c/link_dir.pl0
    ln -s /dev/null c/null.pl0; ln -s nowhere.pl0 c/dangling.pl0; ln -s ok.pl0 c/link_txt
    report -e sum.spec c ./c/ok.pl0 c/./ok.pl0
    expect_status 1 "the entries"
    want="./c/ok.pl0: pass
c/.hidden: not graded: a hidden folder
c/.pl0: not graded: a hidden file
c/A30_upper.PL0: not graded: the name ends in .PL0, not .pl0
c/UPPER.Pl0: not graded: the name ends in .Pl0, not .pl0
c/dangling.pl0: cannot be read: No such file or directory
c/fifo.pl0: not graded: a FIFO, not a regular file
c/link_dir.pl0: not graded: a link to a folder, not followed
c/link_in.pl0: pass
c/link_out.pl0: link outside the folder: a link to a file outside c, not followed without --follow-links
c/link_txt: not graded: not a .pl0 file
c/null.pl0: link outside the folder: a link to a file outside c, not followed without --follow-links
c/sub/deep.pl0: pass
c/x.pl0: not graded: a folder: the files in it are graded
c/x.pl0/in.pl0: pass
7 programs: 4 pass, 3 do not: 1 cannot be read, 2 link outside the folder; 8 not graded"
    [ "$(cat out)" = "$want" ] || { echo "the entries of a folder:"; diff <(echo "$want") out; fail=1; }
    grep -q 'secret\|root' out err && { echo "a word of the linked file is shown"; fail=1; }
    # A FILE that is such a link is refused too, as a shell's glob names it.
    report -e sum.spec c/*_out.pl0 c/link_in.pl0
    want="c/link_in.pl0: pass
c/link_out.pl0: link outside the folder: a link to a file outside c, not followed without --follow-links
2 programs: 1 pass, 1 does not: 1 link outside the folder"
    [ "$(cat out)" = "$want" ] || { echo "links named as FILEs:"; diff <(echo "$want") out; fail=1; }
    # A device, where one may be made.
    if mknod c/device.pl0 c 1 3 2> /dev/null; then
      report -e sum.spec c
      grep -qx 'c/device.pl0: not graded: a device, not a regular file' out || { echo "a device:"; cat out; fail=1; }
      rm c/device.pl0
    fi
    # --follow-links grades the link that leads out, and never a folder's.
    report -e sum.spec --follow-links c/link_out.pl0 c
    grep -qx "c/link_out.pl0: compile errors: .*" out || { echo "--follow-links:"; grep link_out out; fail=1; }
    grep -qx "c/link_dir.pl0: not graded: a link to a folder, not followed" out || { echo "--follow-links follows a folder"; fail=1; }
    grep -qx "c/null.pl0: cannot be read: not a regular file" out || { echo "--follow-links to a device:"; grep null out; fail=1; }
    # One file named twice is graded once, under the name that sorts first.
    report -e sum.spec ./c/ok.pl0 c/ok.pl0 c//ok.pl0
    [ "$(cat out)" = "./c/ok.pl0: pass
1 program: 1 pass" ] || { echo "one file named three ways:"; cat out; fail=1; }
    # A roster: a folder and a file a student; an empty folder is missing too.
    mkdir -p r/alice r/dave && printf "$ok" > r/alice/sq.pl0 && printf "$ok" > r/carol.pl0
    printf 'notes\n' > r/dave/notes.txt
    printf '# the class\nalice/\n\n  bob\ncarol.pl0\ndave\nalice\nalice/sq.pl0\nalice/cube.pl0\n' > roster.txt
    report -e sum.spec --roster=roster.txt r
    expect_status 1 "a roster with missing students"
    want="r/alice/cube.pl0: missing: on the roster, but no program was found
r/alice/sq.pl0: pass
r/bob: missing: on the roster, but no program was found
r/carol.pl0: pass
r/dave: missing: on the roster, but no program was found
r/dave/notes.txt: not graded: not a .pl0 file
5 programs: 2 pass, 3 do not: 3 missing; 1 not graded"
    [ "$(cat out)" = "$want" ] || { echo "the roster:"; diff <(echo "$want") out; fail=1; }
    report -e sum.spec --roster=roster.txt r/alice r/carol.pl0
    want="alice/cube.pl0: missing: on the roster, but no program was found
bob: missing: on the roster, but no program was found
dave: missing: on the roster, but no program was found
r/alice/sq.pl0: pass
r/carol.pl0: pass
5 programs: 2 pass, 3 do not: 3 missing"
    [ "$(cat out)" = "$want" ] || { echo "the roster over operands:"; diff <(echo "$want") out; fail=1; }
    report -e sum.spec --roster=no-such.txt r
    expect_status 64 "a roster that cannot be read"
    ;;
  shard)
    need jq jq
    mkdir -p s/sub
    for name in a $'tab\there' $'ctl\001x' $'new\nline' 'back\slash' $'del\177' $'bad\377' b c d e; do
      printf 'var s;\nbegin s := %d end.\n' $((RANDOM % 2 * 385)) > "s/$name.pl0"
    done
    printf 'x\n' > s/notes.txt; printf 'var s;\nbegin s := 1 / 0 end.\n' > s/sub/z.pl0
    # The merge as docs/grading.md writes it (the block after "The summaries
    # add up"): a line of each share in turn, then the summaries added up;
    # scores and points too.
    awk '/The summaries add up, key by key:/ { f = 1; next }
         f && /^```$/ { if (on) exit; on = 1; next } on { print }' "$root/docs/grading.md" > merge.sh
    grep -q paste merge.sh || { echo "no merge in docs/grading.md"; fail=1; }
    for graded in sum.spec:s squares.spec:cases; do
      spec=${graded%%:*} folder=${graded#*:}
      report -e "$spec" --format=json "$folder"
      mv out one.json
      for n in 1 3 5 20; do
        for ((k = 1; k <= n; k++)); do
          report -e "$spec" --format=json --shard=$k/$n "$folder"
          [ "$status" = 64 ] && { echo "--shard=$k/$n: status 64"; cat err; fail=1; }
          mv out share-$k.json
        done
        N=$n bash merge.sh
        rm -f share-*
        cmp -s all.json one.json || { echo "$folder, $n shares merged:"; diff one.json all.json | head; fail=1; }
      done
    done
    # A share with no program is not a usage error: status 0, an empty report.
    report -e sum.spec --shard=19/20 s
    expect_status 0 "an empty share"
    [ "$(cat out)" = "0 programs: 0 pass" ] || { echo "an empty share:"; cat out; fail=1; }
    report -e sum.spec --shard=0/2 s
    expect_status 64 "--shard=0/2"
    report -e sum.spec --shard=3/2 s
    expect_status 64 "--shard=3/2"
    ;;
  names)
    need xmllint libxml2-utils
    need python3 python3
    mkdir n
    for name in $'non\xef\xbf\xbechar' $'surrogate\xed\xa0\x80' $'new\nline' $'tab\there' $'ctl\001x' \
                'back\slash' $'del\177' $'bad\377' $'bad\376' '<&>"'"'" 'hash#x' 'x # TODO y'; do
      printf 'var s;\nbegin s := 384 end.\n' > "n/$name.pl0"
    done
    report -e sum.spec --format=junit --suite-name=$'week 1\t<&>' n
    xmllint --noout --schema "$root/tests/junit.xsd" out 2>&1 | grep -v ' validates$' && fail=1
    grep -q $'\t' out && { echo "a tab written raw in the JUnit report"; fail=1; }
    # Every name read back, the escapes undone, is the file's name; the
    # folder is the class, and the suite has the name given.
    python3 - out n <<'PY' || fail=1
import os, re, sys, xml.etree.ElementTree as ET
def undo(s):
    return re.sub(rb'\\(\\|x([0-9a-f]{2}))',
                  lambda m: b'\\' if m.group(2) is None else bytes([int(m.group(2), 16)]),
                  s.encode('utf-8'))
root = ET.parse(sys.argv[1]).getroot()
suite = root.find('testsuite')
want = sorted(b'n/' + f for f in os.listdir(os.fsencode(sys.argv[2])))
for attr in ('name', 'file'):
    got = [undo(c.get(attr)) for c in suite.iter('testcase')]
    if got != want:
        sys.exit('JUnit %s: %r, expected %r' % (attr, got, want))
if {c.get('classname') for c in suite.iter('testcase')} != {'n'}:
    sys.exit('the classname is not the folder')
if suite.get('name') != 'week 1\t<&>' or root.get('name') != suite.get('name'):
    sys.exit('the suite is named %r' % suite.get('name'))
if len(list(suite.iter('failure'))) != 12 or suite.get('time') != '0.000':
    sys.exit('failures or time')
PY
    # Without --times every time is 0, even for a run of 10 000 000 steps;
    # --times measures, in the same schema.
    printf 'var s;\nbegin s := 1; while 1 = 1 do begin end end.\n' > n/zz_endless.pl0
    report -e sum.spec --format=junit n
    [ "$(grep -o ' time="[^"]*"' out | sort -u)" = ' time="0.000"' ] || { echo "a time without --times"; fail=1; }
    report -e sum.spec --format=junit --times n
    xmllint --noout --schema "$root/tests/junit.xsd" out 2>&1 | grep -v ' validates$' && fail=1
    rm n/zz_endless.pl0
    # JSON: each name read as Python's surrogateescape reads file names.
    report -e sum.spec --format=json n
    python3 - out n <<'PY' || fail=1
import json, os, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8', errors='surrogateescape')]
got = [os.fsencode(l['file']) for l in lines if 'file' in l]
want = sorted(b'n/' + f for f in os.listdir(os.fsencode(sys.argv[2])))
if got != want:
    sys.exit('JSON names %r, expected %r' % (got, want))
PY
    # TAP and text: one line a program, a backslash and a # escaped for
    # prove (else '# TODO' in a name would pass a failure), a DEL and the
    # control bytes shown as ?, every failure with its verdict.
    report -e sum.spec --format=tap n
    grep -qFx 'not ok 1 - n/<&>"'"'"'.pl0: wrong' out || { echo "TAP:"; cat out; fail=1; }
    grep -qFx 'not ok 2 - n/back\\slash.pl0: wrong' out || { echo "TAP: the backslash"; cat out; fail=1; }
    grep -qFx 'not ok 6 - n/del?.pl0: wrong' out || { echo "TAP: the DEL byte"; cat out; fail=1; }
    grep -qFx 'not ok 7 - n/hash\#x.pl0: wrong' out || { echo "TAP: the #"; cat out; fail=1; }
    [ "$(LC_ALL=C grep -c '^not ok [0-9]* - n/.*: wrong$' out)" = 12 ] || { echo "TAP: a verdict dropped"; cat out; fail=1; }
    [ "$(wc -l < out)" = 27 ] || { echo "TAP: a name broke a line"; cat out; fail=1; }
    if command -v prove > /dev/null; then
      prove --exec cat out > prove.txt 2>&1
      grep -q 'Failed 12/12 subtests' prove.txt || { echo "prove read the odd names as:"; cat prove.txt; fail=1; }
    fi
    report -e sum.spec n
    grep -qFx 'n/del?.pl0: wrong: s = 384, expected 385' out || { echo "text: the DEL byte"; cat out; fail=1; }
    grep -qFx 'n/new?line.pl0: wrong: s = 384, expected 385' out || { echo "text: the line end"; cat out; fail=1; }
    LC_ALL=C grep -q $'\177' out && { echo "text: a DEL byte written raw"; fail=1; }
    # A pass without variables still has its final state, empty.
    printf 'const c = 1;\nbegin end.\n' > novars.pl0
    report -r novars.pl0 --format=json novars.pl0
    [ "$(head -1 out)" = '{"file":"novars.pl0","verdict":"pass","final":{}}' ] || { echo "JSON final:"; cat out; fail=1; }
    # 30 numbered errors and an early end: the count is pl0run's, 31.
    { printf 'var s;\nbegin\n'; for _ in $(seq 30); do printf 's := ;\n'; done; } > e30.pl0
    report -e sum.spec e30.pl0
    grep -q '^e30.pl0: compile errors: 31 errors, the first: ' out || { echo "30 errors and an end:"; cat out; fail=1; }
    ;;
  limits)
    ok='var s;\nbegin s := 385 end.\n'
    mkdir big && printf "$ok" > big/ok.pl0 && printf "$ok" > big/small.pl0
    truncate -s 1G big/sparse.pl0 || exit 2
    { printf 'var s;\nbegin s := 385 end.\n'; head -c 2000 /dev/zero | tr '\0' ' '; } > big/spaces.pl0
    # Past --max-source a source is not read on: its own verdict, at once.
    report -e sum.spec --max-source=1000 big
    want="big/ok.pl0: pass
big/small.pl0: pass
big/spaces.pl0: too large: longer than 1000 bytes, the limit of --max-source
big/sparse.pl0: too large: longer than 1000 bytes, the limit of --max-source
4 programs: 2 pass, 2 do not: 2 too large"
    [ "$(cat out)" = "$want" ] || { echo "--max-source:"; diff <(echo "$want") out; fail=1; }
    report -e sum.spec big
    grep -qx 'big/sparse.pl0: too large: longer than 1000000 bytes, the limit of --max-source' out ||
      { echo "the default --max-source:"; cat out; fail=1; }
    grep -qx 'big/spaces.pl0: pass' out || { echo "a source within the default:"; cat out; fail=1; }
    # The full device: the help and the report cannot be written, status 3.
    "$pl0check" --help > /dev/full 2> err
    status=$?
    expect_status 3 "--help into a full device"
    "$pl0check" -e sum.spec big/ok.pl0 > /dev/full 2> err
    status=$?
    expect_status 3 "a report into a full device"
    grep -q '^pl0check: cannot write the report: No space left on device$' err || { echo "the full device:"; cat err; fail=1; }
    if ldd "$pl0check" 2>/dev/null | grep -q libasan; then exit $fail; fi
    # Out of memory on one program is its verdict: the others are graded.
    # The child's address space is limited; the source it is let read is not.
    (ulimit -v 250000; exec "$pl0check" -e sum.spec -j 2 --max-source=2000000000 big > out 2> err)
    status=$?
    expect_status 1 "a source larger than memory"
    grep -qx 'big/sparse.pl0: out of memory: big/sparse.pl0: error: out of memory' out ||
      { echo "out of memory:"; cat out; fail=1; }
    grep -qx 'big/ok.pl0: pass' out && grep -qx 'big/small.pl0: pass' out ||
      { echo "out of memory ended the others:"; cat out; fail=1; }
    # Eight large sources at once, each refused before it is read: a small
    # address space is enough.
    for k in 1 2 3 4 5 6 7; do ln big/sparse.pl0 big/sparse$k.pl0; done
    (ulimit -v 300000; exec "$pl0check" -e sum.spec -j 8 big > out 2> err)
    status=$?
    expect_status 1 "eight large sources"
    [ "$(grep -c ': too large: ' out)" = 8 ] || { echo "eight large sources:"; cat out err; fail=1; }
    rm -f big/sparse*.pl0
    # 3000 nested folders beside a program: memory does not grow with the
    # square of the depth, and a path too long to open at once is opened.
    python3 -c '
import os, sys
fd = os.open(".", os.O_RDONLY)
os.mkdir("deep", dir_fd=fd); fd = os.open("deep", os.O_RDONLY, dir_fd=fd)
for _ in range(3000):
    os.mkdir("d", dir_fd=fd); fd = os.open("d", os.O_RDONLY, dir_fd=fd)
with os.fdopen(os.open("bottom.pl0", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
    f.write("var s;\nbegin s := 385 end.\n")
' || exit 2
    printf "$ok" > deep/top.pl0
    (ulimit -v 300000; exec "$pl0check" -e sum.spec deep > out 2> err)
    status=$?
    expect_status 0 "3000 nested folders"
    [ "$(tail -1 out)" = "2 programs: 2 pass" ] || { echo "3000 nested folders:"; cut -c 1-100 out err; fail=1; }
    rm -rf deep
    ;;
  *)
    echo "unknown check $check"
    exit 2
    ;;
esac
exit $fail
