#!/usr/bin/env bash
# pl0lsp on standard input and output, with raw protocol messages: frames
# that are broken (no Content-Length, one that is no number, a header
# that never ends), bodies that are no JSON, methods it does not know,
# requests for documents not open, a document too big to keep, twenty
# edits at once. Each is answered with the protocol's error, the edits
# with one diagnostic after the debounce, the server goes on, and shutdown
# then exit ends it with status 0.
#   tests/lsp_protocol.sh PL0LSP
set -u
pl0lsp=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0

# One framed message.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
init='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
open='{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///p.pl0","languageId":"pl0","version":1,"text":"var x;\nbegin x = 1 end.\n"}}}'

check() {  # NAME FILE PATTERN COUNT
  local got
  got=$(grep -o -- "$3" "$2" | wc -l)
  if [ "$got" -ne "$4" ]; then
    echo "FAIL $1: '$3' $got times, not $4"
    fails=$((fails + 1))
  fi
}

{
  frame "$init"
  printf 'Content-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n'  # no Content-Length
  printf 'Content-Length: twelve\r\n\r\n'
  frame '{"jsonrpc":"2.0","id":2,"method":'
  frame '{"jsonrpc":"2.0","id":3,"method":"workspace/symbol","params":{"query":""}}'
  frame '{"jsonrpc":"2.0","id":4,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///none.pl0"},"position":{"line":0,"character":0}}}'
  printf 'content-length: %d\r\ncontent-type: application/vscode-jsonrpc\r\n\r\n%s' "${#open}" "$open"
  frame '{"jsonrpc":"2.0","id":5,"method":"textDocument/hover","params":{"textDocument":{"uri":"file:///p.pl0"},"position":{"line":0,"character":4}}}'
  frame '{"jsonrpc":"2.0","id":6,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'
} > "$work/in"
timeout 20 "$pl0lsp" < "$work/in" > "$work/out" 2> "$work/err"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status, not 0"; fails=$((fails + 1)); }
check framing "$work/out" 'Content-Length: [0-9]*'$'\r' 9
check no_length "$work/out" 'the header has no Content-Length' 1
check bad_length "$work/out" 'the Content-Length is no number' 1
check no_json "$work/out" '"code":-32700' 3
check unknown_method "$work/out" '"code":-32601' 1
check closed_document "$work/out" '"code":-32803' 1
check diagnostics "$work/out" '"code":13' 1
check hover "$work/out" 'variable x' 1
check shutdown "$work/out" '"id":6,"jsonrpc":"2.0","result":null' 1

# A header that never ends, then the end of the input: answered, and
# without shutdown and exit the status is 1.
{ frame "$init"; head -c 9000 /dev/zero | tr '\0' x; } > "$work/in2"
timeout 20 "$pl0lsp" < "$work/in2" > "$work/out2" 2>&1
status=$?
[ "$status" -eq 1 ] || { echo "FAIL: end of input: status $status, not 1"; fails=$((fails + 1)); }
check long_header "$work/out2" 'the header is too long' 1

# exit without shutdown: status 1.
{ frame "$init"; frame '{"jsonrpc":"2.0","method":"exit"}'; } | timeout 20 "$pl0lsp" > /dev/null
status=$?
[ "$status" -eq 1 ] || { echo "FAIL: exit without shutdown: status $status, not 1"; fails=$((fails + 1)); }

# A document over the size kept, then twenty edits at once of another: the
# first is told in a diagnostic and refused, the edits are compiled once,
# at the last version, after the debounce. Standard input stays open
# (a FIFO) until that diagnostic has come.
mkfifo "$work/to_server" "$work/from_server"
timeout 30 "$pl0lsp" < "$work/to_server" > "$work/from_server" 2>&1 &
server=$!
exec 3> "$work/to_server" 4< "$work/from_server"
huge=$(head -c 1100000 /dev/zero | tr '\0' ' ')
{
  frame "$init"
  frame '{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"file:///huge.pl0","version":1,"text":"'"$huge"'"}}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///huge.pl0"}}}'
  frame "$open"
  for v in $(seq 2 21); do
    frame '{"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":"file:///p.pl0","version":'"$v"'},"contentChanges":[{"range":{"start":{"line":1,"character":10},"end":{"line":1,"character":11}},"text":"'$((v % 10))'"}]}}'
  done
} >&3
# What the server writes, up to the diagnostics of the last version.
while IFS= read -r -d '}' -t 20 part <&4; do
  printf '%s}' "$part" >> "$work/out3"
  [[ $part == *'"version":21' ]] && break
done
{ frame '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'; frame '{"jsonrpc":"2.0","method":"exit"}'; } >&3
exec 3>&-
cat <&4 >> "$work/out3"
exec 4<&-
wait "$server"
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: edits: status $status, not 0"; fails=$((fails + 1)); }
check huge_told "$work/out3" 'larger than 1048576 bytes' 2
check huge_refused "$work/out3" 'it is not compiled"},"id":2' 1
check one_publication "$work/out3" '"uri":"file:///p.pl0","version":[0-9]*' 2  # at the open, and after the edits
check last_version "$work/out3" '"uri":"file:///p.pl0","version":21' 1

[ "$fails" -eq 0 ] && echo "pl0lsp: every bad message answered"
exit $((fails > 0))
