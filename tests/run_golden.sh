#!/usr/bin/env bash
# Runs one end-to-end case: the real pl0 in a fresh directory.
#   CASE/stdin         bytes fed to standard input (the typed name)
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
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT

[ -d "$case_dir/files" ] && cp -R "$case_dir/files/." "$work/"
if [ -f "$case_dir/setup" ]; then
  (cd "$work" && bash "$case_dir/setup") || { echo "setup failed"; exit 1; }
fi
(cd "$work" && "$pl0" < "$case_dir/stdin" > "$work/.stdout" 2> "$work/.stderr")
status=$?
fail=0
want_status=$(cat "$case_dir/expect/status")
if [ "$status" != "$want_status" ]; then
  echo "exit status $status, expected $want_status"
  fail=1
fi
if ! cmp -s "$work/.stdout" "$case_dir/expect/stdout"; then
  echo "console output differs (expected, then actual):"
  diff <(od -c "$case_dir/expect/stdout") <(od -c "$work/.stdout") | head -40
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
if [ -s "$work/.stderr" ]; then
  echo "unexpected standard error:"
  head -20 "$work/.stderr"
  fail=1
fi
exit $fail
