#!/usr/bin/env bash
# A program's --help, its man page and its bash completion agree: every
# long option and every exit status that --help names is in its page (for
# pl0run, pl0run.1), and every option is offered by the completion. The
# program is pl0run or pl0check, named by the file.
#   pl0run_docs.sh PROGRAM SOURCE_DIR
set -u
help=$("$1" --help)
name=$(basename "$1")
page=$2/$name.1
completion=$2/completion/$name
fail=0
offered=" $(tr "\n'" '  ' < "$completion") "
for opt in $(grep -o -- '--[a-z][a-z-]*' <<< "$help" | sort -u); do
  grep -Fq -- "${opt//-/\\-}" "$page" || { echo "$name.1 does not name $opt"; fail=1; }
  [[ $offered == *" $opt "* || $offered == *" $opt= "* ]] || { echo "the completion does not offer $opt"; fail=1; }
done
for short in $(grep -o -- '^  -[a-zA-Z],' <<< "$help" | tr -d ' ,'); do
  grep -Fq -- ".BR \\$short " "$page" || { echo "$name.1 does not name $short"; fail=1; }
  [[ $offered == *" $short "* ]] || { echo "the completion does not offer $short"; fail=1; }
done
statuses=$(sed -n '/^Exit status:/,$p' <<< "$help" | grep -o '[0-9][0-9+n]*' | sort -u)
for status in $statuses; do
  grep -q -- "^\.B $status\$" "$page" || { echo "$name.1 does not explain status $status"; fail=1; }
done
[ -n "$statuses" ] || { echo "no statuses in --help"; fail=1; }
exit $fail
