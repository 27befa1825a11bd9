#!/usr/bin/env bash
# Installs the Debian packages that the given steps need (the lines of
# packaging/debian-packages), only those not installed yet. As root it
# installs them; otherwise it prints the one apt-get line that would, and
# fails.
#   packaging/deps.sh STEP...     e.g. packaging/deps.sh build test
set -euo pipefail
list=$(dirname "$0")/debian-packages
[ $# -gt 0 ] || { echo "usage: $0 STEP..." >&2; exit 64; }
wanted=()
declare -A gives
while read -r steps package what; do
  case $steps in '' | '#'*) continue ;; esac
  for step in "$@"; do
    case ",$steps," in *",$step,"*) wanted+=("$package"); gives[$package]=$what; break ;; esac
  done
done < "$list"
[ ${#wanted[@]} -gt 0 ] || { echo "$0: no packages for steps: $*" >&2; exit 64; }
if ! command -v dpkg-query > /dev/null; then
  echo "deps: no dpkg-query here, so what is missing is not known; these are Debian's names: ${wanted[*]}" >&2
  exit 0
fi
# A package is there when dpkg has it installed, or when it gives only
# programs and each of them is on the PATH (a node or a python3 of the
# user's own).
present() {
  dpkg-query -W -f='${Status}\n' "$1" 2> /dev/null | grep -q 'ok installed' && return 0
  local what programs=0
  for what in ${gives[$1]}; do
    case $what in
      program:*) command -v "${what#program:}" > /dev/null || return 1; programs=1 ;;
      *) return 1 ;;
    esac
  done
  [ "$programs" = 1 ]
}
missing=()
for package in "${wanted[@]}"; do
  present "$package" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
else
  step=${!#}
  case $step in fuzz) step=fuzz/run.sh ;; web) step="make web-test" ;; *) step="make $step" ;; esac
  echo "$step stops here: it needs Debian packages that are not installed. As root, run:" >&2
  echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
  echo "or run $step as root, which installs them." >&2
  exit 1
fi
