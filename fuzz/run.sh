#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS seconds (default 120)
# on a corpus seeded from the end-to-end cases, the examples and the
# minimized corpus of earlier runs in fuzz/corpus/. Fails on any crash,
# sanitizer report, leak or timeout. To keep what a long run found:
#   build/fuzz/fuzz/fuzz_source -merge=1 fuzz/corpus/source build/fuzz/corpus/fuzz_source
#   fuzz/run.sh [SECONDS] [WORKERS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
workers=${2:-1}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
bin=build/fuzz/fuzz
for target in fuzz_source fuzz_stdin fuzz_io; do
  corpus=build/fuzz/corpus/$target
  mkdir -p "$corpus"
  cp fuzz/corpus/"${target#fuzz_}"/* "$corpus/" 2>/dev/null || true
  if [ "$target" = fuzz_source ]; then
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
  echo "== $target: ${seconds}s"
  parallel=()
  [ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")  # logs: build/fuzz/fuzz-N.log
  (cd build/fuzz && "fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -dict=../../fuzz/pl0.dict -print_final_stats=1 "${parallel[@]}" \
    -artifact_prefix=./ "corpus/$target") 2>&1 | tail -n 25
  if ls build/fuzz/crash-* build/fuzz/timeout-* build/fuzz/leak-* build/fuzz/oom-* >/dev/null 2>&1; then
    echo "fuzzing found a failing input:"; ls build/fuzz/crash-* build/fuzz/timeout-* build/fuzz/leak-* build/fuzz/oom-* 2>/dev/null
    exit 1
  fi
done
