#!/usr/bin/env bash
# make package: builds the Debian package from a release build, unpacks it
# into a temporary prefix and runs the packaged pl0 on an example, which
# must print exactly what the end-to-end case expects; checks that the
# package is clean for lintian (when lintian is installed: make package-deps)
# and that cmake --install puts the program, its man page and the guides in
# place; in both, every path the man pages name must exist.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
(cd build/release && cpack -G DEB >/dev/null)
deb=$(ls -t build/release/pl0_*.deb | head -n 1)
echo "package: $deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/pl0 usr/share/man/man1/pl0.1.gz usr/share/doc/pl0/docs/errors.md usr/share/doc/pl0/copyright \
         usr/share/doc/pl0/changelog.Debian.gz usr/share/doc/pl0/examples/recursion.pl0 \
         usr/bin/pl0run usr/share/man/man1/pl0run.1.gz usr/share/bash-completion/completions/pl0run \
         usr/bin/pl0check usr/share/man/man1/pl0check.1.gz usr/share/bash-completion/completions/pl0check \
         usr/share/doc/pl0/docs/grading.md usr/bin/pl0lsp usr/share/man/man1/pl0lsp.1.gz \
         usr/share/bash-completion/completions/pl0lsp usr/share/doc/pl0/docs/editors.md; do
  [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
if command -v lintian >/dev/null; then
  set +e
  findings=$(lintian --fail-on error,warning "$deb" 2>&1)
  status=$?
  set -e
  printf '%s\n' "$findings" | grep -v -e '^running with root privileges' -e '^$' || true
  [ "$status" = 0 ] || { echo "lintian: errors or warnings in $deb"; exit 1; }
  echo "lintian: no error and no warning"
else
  echo "lintian is not installed: the package is not checked (make package-deps installs it)"
fi

# Every absolute path in the man pages installed under ROOT, read with the
# prefix PREFIX, exists there.
check_man_paths() {
  local root=$1 page path
  for page in "$root"/"$2"/share/man/man1/*.1.gz; do
    for path in $(zcat "$page" | grep -o '/[A-Za-z0-9_./-]*' | grep "^$3/" | sort -u); do
      [ -e "$root$path" ] || { echo "$(basename "$page") names $path, which is not installed"; exit 1; }
    done
  done
}
check_man_paths "$work/root" usr /usr

mkdir "$work/run"
cp "$work/root/usr/share/doc/pl0/examples/recursion.pl0" "$work/run/"
set +e
(cd "$work/run" && echo recursion.pl0 | "$work/root/usr/bin/pl0" > out.txt)
status=$?
set -e
[ "$status" = "$(cat tests/golden/example_recursion/expect/status)" ] || { echo "status $status"; exit 1; }
cmp "$work/run/out.txt" tests/golden/example_recursion/expect/stdout
cmp "$work/run/TAB.SYM" tests/golden/example_recursion/expect/TAB.SYM
# pl0run prints the same without the prompt.
(cd "$work/run" && "$work/root/usr/bin/pl0run" recursion.pl0 > out2.txt)
cmp <(printf 'Zadej jmeno souboru obsahujiciho zdrojovy text: '; cat "$work/run/out2.txt") "$work/run/out.txt"
# pl0check grades the example against itself as the reference: a pass.
(cd "$work/run" && "$work/root/usr/bin/pl0check" --reference=recursion.pl0 recursion.pl0 > check.txt)
grep -qx 'recursion.pl0: pass' "$work/run/check.txt" || { echo "pl0check:"; cat "$work/run/check.txt"; exit 1; }
# pl0lsp answers initialize, and links the diagnostics to the guide it is
# packaged with.
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
open='{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///p.pl0","version":1,"text":"begin x := 1 end."}}}'
printf 'Content-Length: %d\r\n\r\n%sContent-Length: %d\r\n\r\n%s' "${#init}" "$init" "${#open}" "$open" |
  timeout 20 "$work/root/usr/bin/pl0lsp" > "$work/run/lsp.txt" || true
grep -q "\"href\":\"file://$work/root/usr/share/doc/pl0/docs/errors.md#11-" "$work/run/lsp.txt" ||
  { echo "pl0lsp:"; cat "$work/run/lsp.txt"; exit 1; }
cmake --install build/release --prefix "$work/prefix" >/dev/null
for f in bin/pl0 bin/pl0run share/man/man1/pl0.1.gz share/man/man1/pl0run.1.gz share/doc/pl0/docs/machine.md \
         share/doc/pl0/copyright share/bash-completion/completions/pl0run bin/pl0check \
         share/man/man1/pl0check.1.gz share/bash-completion/completions/pl0check bin/pl0lsp \
         share/man/man1/pl0lsp.1.gz share/bash-completion/completions/pl0lsp; do
  [ -e "$work/prefix/$f" ] || { echo "cmake --install did not put $f in place"; exit 1; }
done
check_man_paths "" "$work/prefix" "$work/prefix"
zcat "$work/prefix/share/man/man1/pl0.1.gz" | grep -q "$work/prefix/share/doc/pl0/docs/errors.md" ||
  { echo "the man page of cmake --install --prefix does not name its guides"; exit 1; }
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$work/root/usr/share/man/man1/pl0.1.gz" 2>/dev/null | grep -q 'EXIT STATUS'
fi
echo "package smoke test passed"
