#!/usr/bin/env bash
# Runs every end-to-end case of pl0 under tests/golden on node
# build/web/pl0.js, byte for byte, as tests/run_golden.sh runs them on the
# native pl0. The cases with an args file are pl0run's, which the node form
# is not: they are counted and left out.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
[ -f build/web/pl0.js ] || { echo "build/web/pl0.js missing: make web" >&2; exit 1; }
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
pl0run_cases=$(find "$root/tests/golden" -mindepth 2 -maxdepth 2 -name args | wc -l)
ls -d "$root"/tests/golden/*/ | sed 's:/$::' | while read -r d; do [ -f "$d/args" ] || echo "$d"; done |
  xargs -P 4 -I{} sh -c 'name=$(basename "$1"); bash "$2/tests/run_golden.sh" "$2/web/test/node_pl0" "$1" > "$3/$name" 2>&1 || mv "$3/$name" "$3/$name.failed"' _ {} "$root" "$results"
total=$(ls "$results" | wc -l)
failed=$(ls "$results" | grep -c '\.failed$' || true)
for f in "$results"/*.failed; do
  [ -e "$f" ] || continue
  echo "FAIL $(basename "$f" .failed)"
  sed 's/^/    /' "$f" | head -20
done
echo "golden cases on node build/web/pl0.js: $((total - failed)) of $total passed ($pl0run_cases cases of pl0run left out)"
[ "$failed" -eq 0 ]
