#!/usr/bin/env bash
# Every ```console block of the guides runs as written: each "$ " line is
# a command, run in a fresh folder that holds the files of the guide's
# ```pl0 NAME blocks, with the programs of BUILD_DIR first on the PATH; the
# lines after it, up to the next command, are what it prints, standard
# output and standard error together. The commands of one block run in one
# shell, in order, so that "echo $?" tells the status of the one before.
# The folder also holds a copy of the tree's tests/grading, the class the
# guide to grading shows.
#   docs_commands.sh BUILD_DIR SOURCE_DIR FILE.md...
set -u
build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
shift 2
fail=0
for doc in "$@"; do
  work=$(mktemp -d)
  mkdir -p "$work/tests" && cp -R "$source_dir/tests/grading" "$work/tests/"
  # the files: every ```pl0 NAME block
  awk -v dir="$work" '
    /^```pl0 [^ ]+$/ { name = dir "/" $2; printf "" > name; inside = 1; next }
    /^```/ { if (inside) close(name); inside = 0; next }
    inside { print >> name }' "$doc"
  blocks=$(grep -c '^```console$' "$doc")
  for ((k = 1; k <= blocks; k++)); do
    block=$(awk -v want="$k" '/^```console$/ { n++; if (n == want) { on = 1; next } }
                               on && /^```$/ { exit } on { print }' "$doc")
    script=$work/.script
    expected=$work/.expected
    : > "$script"
    : > "$expected"
    first=1
    while IFS= read -r line; do
      if [[ $line == '$ '* ]]; then
        [ $first = 1 ] || printf '\001\n' >> "$expected"
        first=0
        printf '{ %s\n} 2>&1; __status=$?; printf "\\001\\n"; (exit $__status)\n' "${line#\$ }" >> "$script"
      else
        printf '%s\n' "$line" >> "$expected"
      fi
    done <<< "$block"
    printf '\001\n' >> "$expected"
    got=$(cd "$work" && PATH="$build:$PATH" NO_COLOR=1 timeout 60 bash "$script" 2>&1 | head -c 1000000)
    if [ "$got" != "$(cat "$expected")" ]; then
      echo "$doc: console block $k differs (expected, then actual):"
      diff <(tr '\001' '-' < "$expected") <(printf '%s\n' "$got" | tr '\001' '-') | head -30
      fail=1
    fi
  done
  rm -rf "$work"
done
exit $fail
