#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS seconds on a corpus
# seeded from the end-to-end cases, the examples and the minimized corpus
# of earlier runs in fuzz/corpus/ (the language server's target, where it
# is built, on the same sources as the compiler's). Fails on any crash, sanitizer report,
# leak or timeout. With four cores or more the three targets run at once,
# 120 s each by default; with fewer, one after the other, 60 s each, so
# that the whole takes about two or three minutes either way. To keep what
# a long run found:
#   build/fuzz/fuzz/fuzz_source -merge=1 fuzz/corpus/source build/fuzz/corpus/fuzz_source
#   fuzz/run.sh [SECONDS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
bash packaging/deps.sh build fuzz
cores=$(nproc 2> /dev/null || echo 1)
if [ "$cores" -ge 4 ]; then together=1; default_seconds=120; else together=0; default_seconds=60; fi
seconds=${1:-$default_seconds}
workers=${2:-1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
seed() {
  local target=$1 corpus=build/fuzz/corpus/$1 f name k
  mkdir -p "$corpus"
  cp fuzz/corpus/"${target#fuzz_}"/* "$corpus/" 2>/dev/null || true
  if [ "$target" = fuzz_source ] || [ "$target" = fuzz_lsp ]; then
    for f in tests/golden/*/files/*.pl0 examples/*.pl0 fuzz/regressions/*; do
      [ -f "$f" ] && cp "$f" "$corpus/seed_$(basename "$(dirname "$(dirname "$f")")")_$(basename "$f")"
    done
  elif [ "$target" = fuzz_io ]; then
    # A source followed by the bytes that choose the fault, read from the end.
    for f in examples/*.pl0 tests/golden/*/files/*.pl0; do
      [ -f "$f" ] || continue
      name=seed_$(basename "$(dirname "$(dirname "$f")")")_$(basename "$f")
      for k in 0 1 2 3 4 5; do
        { cat "$f"; printf "\\x01\\x$k$k\\x07\\x00\\x40\\x0$k"; } > "$corpus/${name}_$k"
      done
    done
  else
    for f in tests/golden/*/stdin; do
      [ -f "$f" ] && [ "$(wc -c < "$f")" -lt 5000 ] && cp "$f" "$corpus/seed_$(basename "$(dirname "$f")")"
    done
    printf 'a.pl0\n' > "$corpus/seed_a"; printf ' dir b\n' > "$corpus/seed_dir"
  fi
  return 0
}

# One target for its time, its output in build/fuzz/TARGET.log and its
# exit status in build/fuzz/TARGET.status.
fuzz() {
  local target=$1 parallel=() status=0
  [ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")  # logs: build/fuzz/fuzz-N.log
  (cd build/fuzz && "fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -dict=../../fuzz/pl0.dict -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix=./ "corpus/$target") > "build/fuzz/$target.log" 2>&1 || status=$?
  echo "$status" > "build/fuzz/$target.status"
}

targets=(fuzz_source fuzz_stdin fuzz_io)
[ -x build/fuzz/fuzz/fuzz_lsp ] && targets+=(fuzz_lsp)
rm -f build/fuzz/*.status
for target in "${targets[@]}"; do seed "$target"; done
if [ "$together" = 1 ] && [ "$workers" = 1 ]; then
  echo "== ${targets[*]}: ${seconds}s each, at once"
  for target in "${targets[@]}"; do fuzz "$target" & done
  wait
else
  for target in "${targets[@]}"; do echo "== $target: ${seconds}s"; fuzz "$target"; done
fi
failed=0
for target in "${targets[@]}"; do
  echo "== $target"
  tail -n 25 "build/fuzz/$target.log"
  status=$(cat "build/fuzz/$target.status")
  [ "$status" = 0 ] || { echo "$target ended with status $status"; failed=1; }
done
if ls build/fuzz/crash-* build/fuzz/timeout-* build/fuzz/leak-* build/fuzz/oom-* >/dev/null 2>&1; then
  echo "fuzzing found a failing input:"; ls build/fuzz/crash-* build/fuzz/timeout-* build/fuzz/leak-* build/fuzz/oom-* 2>/dev/null
  exit 1
fi
exit $failed
