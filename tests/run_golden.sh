#!/usr/bin/env bash
# Runs one end-to-end case: the real pl0 (or pl0run) in a fresh directory.
#   run_golden.sh PL0 CASE [PL0RUN]
#   CASE/stdin         bytes fed to standard input (the typed name)
#   CASE/args          instead: pl0run runs with these arguments, one a
#                      line, and standard input at its end unless CASE/stdin
#                      holds what pl0run reads
#   CASE/expect/stderr exact bytes of standard error; when absent, standard
#                      error must stay empty
#   CASE/files/        copied into the directory first (sources, an old TAB.SYM)
#   CASE/setup         optional: shell commands run in the directory first
#   CASE/expect/stdout exact console bytes
#   CASE/expect/status exit status
#   CASE/expect/TAB.SYM exact listing bytes; when absent, TAB.SYM must not exist
#   CASE/check         optional: shell commands run in the directory afterwards
#                      that must succeed; TAB.SYM is then checked only when
#                      expect/TAB.SYM exists
set -u
pl0=$1
case_dir=$2
pl0run=${3:-$(dirname "$pl0")/pl0run}
work=$(mktemp -d)
out=$(mktemp -d)  # outside work, which a case may make read-only
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$out"' EXIT

[ -d "$case_dir/files" ] && cp -R "$case_dir/files/." "$work/"
if [ -f "$case_dir/setup" ]; then
  (cd "$work" && bash "$case_dir/setup") || { echo "setup failed"; exit 1; }
fi
run_stdin=/dev/null
[ -f "$case_dir/stdin" ] && run_stdin=$case_dir/stdin
if [ -f "$case_dir/args" ]; then
  mapfile -t args < "$case_dir/args"
  (cd "$work" && "$pl0run" "${args[@]}" < "$run_stdin" > "$out/stdout" 2> "$out/stderr")
else
  (cd "$work" && "$pl0" < "$case_dir/stdin" > "$out/stdout" 2> "$out/stderr")
fi
status=$?
fail=0
want_status=$(cat "$case_dir/expect/status")
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi
if ! cmp -s "$out/stdout" "$case_dir/expect/stdout"; then
  echo "console output differs (expected, then actual):"
  diff <(od -c "$case_dir/expect/stdout") <(od -c "$out/stdout") | head -40
  fail=1
fi
if [ -f "$case_dir/expect/TAB.SYM" ]; then
  if ! cmp -s "$work/TAB.SYM" "$case_dir/expect/TAB.SYM"; then
    echo "TAB.SYM differs (expected, then actual):"
    diff <(od -c "$case_dir/expect/TAB.SYM") <(od -c "$work/TAB.SYM" 2>&1) | head -40
    fail=1
  fi
elif [ ! -f "$case_dir/check" ] && [ -e "$work/TAB.SYM" ]; then
  echo "TAB.SYM exists but should not"
  fail=1
fi
if [ -f "$case_dir/check" ] && ! (cd "$work" && bash "$case_dir/check"); then
  echo "check failed"
  fail=1
fi
if ls -A "$work" | grep -q '^\.TAB\.SYM\.'; then
  echo "a file written beside TAB.SYM was left behind: $(ls -A "$work" | grep '^\.TAB\.SYM\.')"
  fail=1
fi
if [ -f "$case_dir/expect/stderr" ]; then
  if ! cmp -s "$out/stderr" "$case_dir/expect/stderr"; then
    echo "standard error differs (expected, then actual):"
    diff "$case_dir/expect/stderr" "$out/stderr" | head -40
    fail=1
  fi
elif [ -s "$out/stderr" ]; then
  echo "unexpected standard error:"
  head -20 "$out/stderr"
  fail=1
fi
exit $fail
