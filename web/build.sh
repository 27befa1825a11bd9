#!/usr/bin/env bash
# Builds the playground into build/web/: the library compiled to
# WebAssembly twice, as pl0_run.js + pl0_run.wasm (the command-line program
# for node, on the real file system, started by pl0.js) and as pl0web.js + pl0web.wasm (the module the page's
# worker loads), then the page itself bundled from web/src/ with core.js,
# the module web/core_js.cpp prints from the core's headers, which carries
# column.wasm, the source reader's column rule alone (web/column.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v em++ > /dev/null || { echo "em++ not found: make web-deps installs it" >&2; exit 1; }
out=build/web
obj=build/web-obj
mkdir -p "$out" "$obj"
# Debian's Emscripten runs its JavaScript optimizer with the system's
# node, which finds Debian's acorn only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

cxxflags=(-std=c++20 -O2 -Wall -Wextra -Werror -I.)
# The page's module takes C++ exceptions as WebAssembly's own: no
# JavaScript frame around each call that may throw, so that the compiler's
# recursion takes half the stack (the page's worker has less than a
# megabyte of it). The node form's objects are compiled once more with
# shared memory (-pthread), which its launcher's thread writes a signal
# into (web/node_launch.js); this Emscripten cannot have WebAssembly's
# exceptions there, and the launcher gives that form a stack of its own.
page_flags=(-fwasm-exceptions)
node_flags=(-fexceptions -pthread)
# In the page's module, the parser's expression, term and factor are made
# one function, so that a parenthesis takes one frame of that stack, not
# three (web/src/stack.js says how big the stack is).
parser_flags=(-mllvm -inline-threshold=3000)
mkdir -p "$obj/node"
# The library's sources, as CMakeLists.txt lists them for pl0core, and
# the language server's, as it lists them for pl0lsp_core.
mapfile -t library < <(sed -n '/^add_library(pl0core/,/^)/p' CMakeLists.txt | grep -o '[a-z_/]*\.cpp')
mapfile -t server < <(grep '^ *add_library(pl0lsp_core' CMakeLists.txt | grep -o '[a-z_/]*\.cpp')
# The server reads JSON with Debian's nlohmann-json3-dev, seen here alone
# of the system's headers, and links each error to its heading in
# docs/errors.md as CMake lists them (lsp/error_headings.h.in); in the
# page the link is the guide's own.
inc=$obj/include
mkdir -p "$inc/lsp"
[ -f /usr/include/nlohmann/json.hpp ] || { echo "nlohmann/json.hpp not found: make web-deps installs it" >&2; exit 1; }
ln -sfn /usr/include/nlohmann "$inc/nlohmann"
headings=$(sed -n 's/^## \([0-9][0-9]*: .*\)/\1/p' docs/errors.md | sed 's/[\\"]/\\&/g; s/.*/    "&",/')
H=$headings awk '{ if (sub(/@PL0_ERROR_HEADINGS_CPP@/, "")) print ENVIRON["H"]; print }' \
  lsp/error_headings.h.in > "$inc/lsp/error_headings.h.tmp"
cmp -s "$inc/lsp/error_headings.h.tmp" "$inc/lsp/error_headings.h" || mv "$inc/lsp/error_headings.h.tmp" "$inc/lsp/error_headings.h"
version=$(sed -n 's/^project(pl0 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
server_flags=(-isystem "$inc" -I"$inc" "-DPL0_VERSION=\"$version\"" "-DPL0_ERRORS_DOC=\"errors.md\"")
for f in "${library[@]}" "${server[@]}" driver/main.cpp driver/process.cpp web/session.cpp web/pl0_web.cpp \
  web/lsp_web.cpp web/core_js.cpp web/column.cpp; do
  [ -f "$f" ] || continue
  echo "  em++ $f"
  o=$(echo "$f" | tr / _).o
  extra=()
  [ "$f" = compiler/parser.cpp ] && extra=("${parser_flags[@]}")
  case "$f" in lsp/* | web/lsp_web.cpp)
    extra=("${server_flags[@]}")
    em++ "${cxxflags[@]}" "${page_flags[@]}" "${extra[@]}" -c "$f" -o "$obj/$o" &
    continue ;;
  esac
  em++ "${cxxflags[@]}" "${page_flags[@]}" "${extra[@]}" -c "$f" -o "$obj/$o" &
  case "$f" in web/*) ;; *) em++ "${cxxflags[@]}" "${node_flags[@]}" -c "$f" -o "$obj/node/$o" & ;; esac
done
wait_all() { local ok=0; for j in $(jobs -p); do wait "$j" || ok=1; done; return $ok; }
wait_all

lib_objs=()
node_objs=("$obj/node/driver_main.cpp.o" "$obj/node/driver_process.cpp.o")
for f in "${library[@]}"; do
  [ -f "$f" ] || continue
  lib_objs+=("$obj/$(echo "$f" | tr / _).o")
  node_objs+=("$obj/node/$(echo "$f" | tr / _).o")
done

# The command-line form: pl0's own main on the real platform, run by the
# launcher build/web/pl0.js (web/node_launch.js) on a thread with a stack
# of its own: build/web/pl0_run.js and its module pl0_run.wasm, which the
# launcher reads and compiles while that thread starts, and pl0_run.cache,
# V8's code cache of pl0_run.js, which the launcher makes. Its memory has a
# fixed size, far more than a run takes, and a failed allocation is the
# run's "out of memory"; the module's own stack (for the locals it takes
# the address of) is the native run's RUN_STACK_SIZE (base/limits.h).
# Threads are never made, so the file Emscripten writes for them is not
# kept.
em++ -O2 "${node_flags[@]}" "${node_objs[@]}" \
  -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sENVIRONMENT=node \
  -sINITIAL_MEMORY=32MB -sTOTAL_STACK=8MB -sABORTING_MALLOC=0 -sALLOW_TABLE_GROWTH=1 \
  -sEXPORTED_FUNCTIONS=_main,_pl0_interrupt_cell,_pl0_signals_held_cell \
  --pre-js web/node_worker.js -o "$out/pl0_run.js"
rm -f "$out/pl0_run.worker.js" "$out/pl0.worker.js"
install -m 644 web/node_launch.js "$out/pl0.js"
node -e 'require(process.argv[1]).makeCache()' "$PWD/$out/pl0.js"
install -m 755 web/pl0_launch.sh "$out/pl0"
echo "  $out/pl0.js $out/pl0_run.js $out/pl0_run.wasm $out/pl0_run.cache $out/pl0"

# The page's module: the session, the language server and their exports,
# loaded by the worker
# (and by node, for web/test/diagnostics.test.mjs and core.test.mjs).
exports=$(cat web/pl0_web.cpp web/lsp_web.cpp | grep -o '^PL0_EXPORT [^(]*(' | sed 's/.* \**\(pl0_[a-z_]*\)(/_\1/' |
          paste -sd, -)
server_objs=("$obj/web_lsp_web.cpp.o")
for f in "${server[@]}"; do server_objs+=("$obj/$(echo "$f" | tr / _).o"); done
em++ -O2 "${page_flags[@]}" "$obj/web_session.cpp.o" "$obj/web_pl0_web.cpp.o" "${server_objs[@]}" "${lib_objs[@]}" \
  -sMODULARIZE=1 -sEXPORT_NAME=createPl0 -sENVIRONMENT=worker,node -sALLOW_MEMORY_GROWTH=1 \
  -sTOTAL_STACK=8MB -sALLOW_TABLE_GROWTH=1 \
  -sFILESYSTEM=0 -sEXPORTED_FUNCTIONS="$exports" -sEXPORTED_RUNTIME_METHODS=HEAPU8,HEAP16 \
  -o "$out/pl0web.js"
echo "  $out/pl0web.js $out/pl0web.wasm"

# The column rule's module: web/column.cpp's two functions and what they
# call of the library, linked without the runtime, so that nothing else
# comes in and the page's own thread may compile it at once (Chromium
# compiles no more than 4 KB there without waiting). Its memory grows for a
# long line.
"$(em-config LLVM_ROOT)/wasm-ld" --no-entry --gc-sections --strip-all \
  --export=pl0_display_column --export=pl0_column_index --export=__heap_base \
  -z stack-size=4096 --initial-memory=65536 --max-memory=1073741824 \
  -o "$obj/column.wasm" "$obj/web_column.cpp.o" "${lib_objs[@]}"
size=$(stat -c %s "$obj/column.wasm")
[ "$size" -le 4096 ] || { echo "$obj/column.wasm has $size bytes, more than 4096" >&2; exit 1; }
echo "  $obj/column.wasm"

# core.js for the page: web/core_js.cpp prints it from the library's tables.
em++ -O2 "${page_flags[@]}" "$obj/web_core_js.cpp.o" "${lib_objs[@]}" -sENVIRONMENT=node -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 \
  -sNODERAWFS=1 -o "$obj/core_js.js"
node "$obj/core_js.js" "$obj/column.wasm" > "$obj/core.js.tmp"
mv "$obj/core.js.tmp" "$obj/core.js"
echo "  $obj/core.js"

# The page: editor, worker and style, bundled with the examples and core.js.
if [ -f web/src/main.js ]; then
  [ -d web/node_modules ] || (cd web && npm ci --no-audit --no-fund)
  node web/build.mjs
fi
