#!/usr/bin/env bash
# pl0run FILE shows what pl0 shows when FILE is typed at its prompt: over
# every end-to-end case whose standard input is one name, the console of pl0
# without its prompt must equal the standard output of pl0run, with and
# without --trace, and TAB.SYM must be the same.
#   pl0run_transcript.sh PL0 PL0RUN GOLDEN_DIR
set -u
pl0=$1
pl0run=$2
golden=$3
prompt='Zadej jmeno souboru obsahujiciho zdrojovy text: '
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail=0
compared=0
for case_dir in "$golden"/*/; do
  case_dir=${case_dir%/}
  [ -f "$case_dir/stdin" ] || continue
  # One word and nothing else; a NUL byte or more than 4095 bytes are
  # things only the prompt has to refuse.
  [ "$(tr -d '\0' < "$case_dir/stdin" | wc -c)" = "$(wc -c < "$case_dir/stdin")" ] || continue
  read -r -d '' name rest < "$case_dir/stdin"
  [ -n "$name" ] && [ -z "${rest//[[:space:]]/}" ] && [ ${#name} -le 4095 ] || continue
  for who in pl0 pl0run traced; do
    dir=$work/$who
    chmod -R u+w "$dir" 2>/dev/null
    rm -rf "$dir"
    mkdir -p "$dir"
    [ -d "$case_dir/files" ] && cp -R "$case_dir/files/." "$dir/"
    if [ -f "$case_dir/setup" ]; then
      (cd "$dir" && bash "$case_dir/setup") || { echo "$case_dir: setup failed"; fail=1; }
    fi
  done
  (cd "$work/pl0" && "$pl0" < "$case_dir/stdin" > "$work/pl0.out" 2> /dev/null)
  (cd "$work/pl0run" && "$pl0run" -- "$name" < /dev/null > "$work/pl0run.out" 2> /dev/null)
  (cd "$work/traced" && "$pl0run" --trace="$work/trace" -- "$name" < /dev/null \
    > "$work/traced.out" 2> /dev/null)
  if ! cmp -s "$work/pl0run.out" "$work/traced.out"; then
    echo "$(basename "$case_dir"): --trace changes standard output"
    fail=1
  fi
  if ! cmp -s <(printf '%s' "$prompt"; cat "$work/pl0run.out") "$work/pl0.out"; then
    echo "$(basename "$case_dir"): standard output differs from the console of pl0"
    diff <(od -c "$work/pl0.out") <(printf '%s' "$prompt" | cat - "$work/pl0run.out" | od -c) | head -10
    fail=1
  fi
  if [ -f "$work/pl0/TAB.SYM" ] || [ -f "$work/pl0run/TAB.SYM" ]; then
    if ! cmp -s "$work/pl0/TAB.SYM" "$work/pl0run/TAB.SYM"; then
      echo "$(basename "$case_dir"): TAB.SYM differs"
      fail=1
    fi
  fi
  compared=$((compared + 1))
done
echo "$compared cases compared"

# With standard error sent where standard output goes (2>&1, one pipe), the
# messages after the transcript start on a line of their own; standard
# output alone keeps its last line open, as pl0 leaves it.
printf 'var x;\nbegin x = 1 end.\n' > "$work/e.pl0"
joined=$(cd "$work" && NO_COLOR=1 "$pl0run" -n e.pl0 2>&1 | tail -n 2)
[ "$joined" = $'  2 error(s) in PL/0 program\n2 errors' ] || { echo "2>&1: the summary ran on: $joined"; fail=1; }
alone=$(cd "$work" && "$pl0run" -n e.pl0 2>/dev/null | tail -c 1 | od -An -c | tr -d ' ')
[ "$alone" = "m" ] || { echo "standard output alone gained a line end: '$alone'"; fail=1; }
[ "$compared" -ge 50 ] || { echo "too few cases"; fail=1; }
exit $fail
