#!/usr/bin/env bash
# A real editor's client against pl0lsp: Neovim, headless, attaches the
# server to .pl0 buffers with the set-up of docs/editors.md
# (tests/editor/nvim_client.lua) and checks the
# diagnostics of a program with errors and after an edit, hover on a
# variable, go to definition across procedures, rename and formatting.
# Skipped (77) without nvim; bounded by a timeout.
#   tests/lsp_nvim.sh PL0LSP
set -u
pl0lsp=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
command -v nvim > /dev/null || { echo "nvim is not installed (Debian: neovim)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/../examples/scope.pl0" "$work/"
printf 'var x;\nbegin\n  x = 1;\n  y := 2\nend.\n' > "$work/errors.pl0"
printf 'var i;procedure up;i:=i+1;begin i:=0;while i<3 do call up end.\n' > "$work/messy.pl0"
printf 'var i;\nprocedure up;\n  i := i + 1;\nbegin\n  i := 0;\n  while i < 3 do call up\nend.\n' > "$work/messy.want"
cp "$here/editor/nvim_client.lua" "$work/"
# The set-up that docs/editors.md gives, its first lua block, as it stands.
awk '/^```lua$/ && !done { inside = 1; next } /^```$/ && inside { inside = 0; done = 1 } inside' \
  "$here/../docs/editors.md" > "$work/snippet.lua"
[ -s "$work/snippet.lua" ] || { echo "docs/editors.md has no lua block"; exit 1; }
cd "$work" || exit 2
# Neovim keeps its state under HOME and the XDG folders: all in work.
HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state \
  XDG_CACHE_HOME=$work/cache PATH=$(dirname "$pl0lsp"):$PATH \
  timeout 60 nvim --headless --clean -i NONE -n -c 'luafile nvim_client.lua' < /dev/null > "$work/nvim.out" 2>&1
status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/nvim.out"
  echo "nvim: status $status"
  exit 1
fi
echo "nvim: diagnostics, hover, definition, rename and formatting through pl0lsp"
