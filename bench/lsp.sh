#!/usr/bin/env bash
# make bench: the language server, release build. Edit to diagnostics on
# a 2000-line program with the debounce excluded, and the memory of pl0lsp
# with 50 such documents open (bench/lsp.cpp). Targets: under 20 ms, under
# 50 MB.
#   bench/lsp.sh [EDITS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target pl0lsp bench_lsp >/dev/null
build/release/bench/bench_lsp "$PWD/build/release/pl0lsp" "${1:-200}"
