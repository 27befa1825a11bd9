#!/usr/bin/env bash
# The bash completions of pl0run, pl0check and pl0lsp, run the way bash runs them:
# options after a dash, files after --listing=, formats after --format.
# Skipped (status 77) without bash-completion.
#   completion_test.sh SOURCE_DIR
set -u
lib=/usr/share/bash-completion/bash_completion
[ -r "$lib" ] || { echo "bash-completion is not installed"; exit 77; }
# shellcheck disable=SC1090
source "$lib"
source "$1/completion/pl0run"
source "$1/completion/pl0check"
source "$1/completion/pl0lsp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch a.pl0 b.txt && mkdir dir
fail=0
complete_line() {  # the words of the command line, the command first; the last is completed
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  # compopt works only under a real completion: its complaint is dropped
  "_$1" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
check() {  # want, then the words
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  [ "$got" = "$want" ] || { echo "$*: offered '$got', expected '$want'"; fail=1; }
}
check '--max-output= --max-steps= ' pl0run --max
check '--max-steps= ' pl0run --max-s
check '--final ' pl0run --fi
check '--stdio ' pl0lsp --s
check '--help --stdio --version ' pl0lsp --
check '' pl0run --max-output ''
check '--no-listing ' pl0run --no
check 'a.pl0 dir ' pl0run ''
check 'a.pl0 b.txt dir ' pl0run --listing ''
check '' pl0run --max-steps ''
check 'a.pl0 dir ' pl0run -t ''
check 'a.pl0 dir ' pl0run --trace ''
check '--max-output= --max-source= --max-steps= ' pl0check --max
check '--reference= ' pl0check --ref
check 'a.pl0 dir ' pl0check ''
check 'a.pl0 dir ' pl0check --reference ''
check 'a.pl0 b.txt dir ' pl0check --expect ''
check 'json junit ' pl0check --format j
check '' pl0check --jobs ''
check '' pl0check --shard ''
check 'a.pl0 b.txt dir ' pl0check --roster ''
check '--follow-links ' pl0check --fol
exit $fail
