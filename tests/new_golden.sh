#!/usr/bin/env bash
# Makes an end-to-end case from a source on standard input, recording what
# the current pl0 prints. Read every recorded file before committing it.
#   tests/new_golden.sh NAME < source.pl0
# An existing case folder (stdin, files/, setup) is kept and only expect/
# is recorded again.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pl0=${PL0:-$here/../build/default/pl0}
dir=$here/golden/$1
if [ ! -d "$dir" ]; then
  mkdir -p "$dir/files"
  cat > "$dir/files/prog.pl0"
  printf 'prog.pl0\n' > "$dir/stdin"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ -d "$dir/files" ] && cp -R "$dir/files/." "$work/"
[ -f "$dir/setup" ] && (cd "$work" && bash "$dir/setup")
set +e
(cd "$work" && "$pl0" < "$dir/stdin" > "$work/.stdout")
status=$?
set -e
rm -rf "$dir/expect"
mkdir -p "$dir/expect"
cp "$work/.stdout" "$dir/expect/stdout"
echo "$status" > "$dir/expect/status"
if [ -f "$work/TAB.SYM" ]; then cp "$work/TAB.SYM" "$dir/expect/TAB.SYM"; fi
echo "== $1: status $status"
cat "$dir/expect/stdout"
echo
