#!/usr/bin/env bash
# Makes an end-to-end case from a source on standard input, recording what
# the current pl0 prints. Read every recorded file before committing it.
#   tests/new_golden.sh NAME < source.pl0
#   tests/new_golden.sh NAME ARG... < source.pl0   a case of pl0run: the
#        source becomes files/prog.pl0 and the arguments CASE/args
# An existing case folder (stdin or args, files/, setup) is kept and only
# expect/ is recorded again; standard error goes to expect/stderr when it
# is not empty.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pl0=${PL0:-$here/../build/default/pl0}
pl0run=${PL0RUN:-$here/../build/default/pl0run}
dir=$here/golden/$1
shift
if [ ! -d "$dir" ]; then
  mkdir -p "$dir/files"
  cat > "$dir/files/prog.pl0"
  if [ $# -gt 0 ]; then
    printf '%s\n' "$@" > "$dir/args"
  else
    printf 'prog.pl0\n' > "$dir/stdin"
  fi
fi
work=$(mktemp -d)
out=$(mktemp -d)  # outside work, which a case may make read-only
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work" "$out"' EXIT
[ -d "$dir/files" ] && cp -R "$dir/files/." "$work/"
[ -f "$dir/setup" ] && (cd "$work" && bash "$dir/setup")
set +e
run_stdin=/dev/null
[ -f "$dir/stdin" ] && run_stdin=$dir/stdin
if [ -f "$dir/args" ]; then
  mapfile -t args < "$dir/args"
  (cd "$work" && "$pl0run" "${args[@]}" < "$run_stdin" > "$out/stdout" 2> "$out/stderr")
else
  (cd "$work" && "$pl0" < "$dir/stdin" > "$out/stdout" 2> "$out/stderr")
fi
status=$?
set -e
rm -rf "$dir/expect"
mkdir -p "$dir/expect"
cp "$out/stdout" "$dir/expect/stdout"
echo "$status" > "$dir/expect/status"
if [ -f "$work/TAB.SYM" ]; then cp "$work/TAB.SYM" "$dir/expect/TAB.SYM"; fi
if [ -s "$out/stderr" ]; then cp "$out/stderr" "$dir/expect/stderr"; fi
echo "== $(basename "$dir"): status $status"
cat "$dir/expect/stdout"
echo
if [ -s "$out/stderr" ]; then
  echo "== standard error:"
  cat "$out/stderr"
fi
