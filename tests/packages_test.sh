#!/usr/bin/env bash
# Every package that a build file or a script looks for is one that
# packaging/debian-packages lists, for a step that installs it before that
# file runs: what the tests look for must come with make test. Where such a
# package is installed, what the list says it gives must be in it, so that a
# wrong name does not pass either.
#   packages_test.sh SOURCE_DIR
set -u
cd "$1" || exit 2
git rev-parse --is-inside-work-tree > /dev/null 2>&1 || { echo "not a git checkout: the files are not known"; exit 77; }
list=packaging/debian-packages
fail=0

# The step a file belongs to, whose packages must give what it looks for.
step_of() {
  case $1 in
    tests/package_smoke.sh | packaging/*) echo package ;;
    bench/*) echo bench ;;
    fuzz/*) echo fuzz ;;
    web/*) echo web ;;
    *) echo test ;;
  esac
}
# The steps whose packages are installed before a file of step $1 runs.
steps_before() {
  case $1 in
    test) echo "build test" ;;
    *) echo "build $1" ;;
  esac
}

# What each build file and script looks for: FILE KIND:NAME, one a line.
looked_for() {
  git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | while read -r f; do
    sed -n 's/.*find_package( *\([A-Za-z0-9_]*\).*/cmake:\1/p
            s/.*find_program( *[A-Za-z0-9_]* \+\([A-Za-z0-9+._-]*\).*/program:\1/p
            s/.*find_path( *[A-Za-z0-9_]* \+\([A-Za-z0-9+._/-]*\).*/file:\1/p' "$f" | sed "s|^|$f |"
  done
  git ls-files '*.sh' '.ci/*' 'Makefile' | while read -r f; do
    grep -o 'command -v "\?[A-Za-z0-9+._-]\+\|^ *need [A-Za-z0-9+._-]\+' "$f" |
      sed 's/.* "\?//; s/^/program:/' | sed "s|^|$f |"
  done
}

while read -r file what; do
  case $what in cmake:Threads | program:dpkg-query | program:taskset) continue ;; esac  # of every system
  step=$(step_of "$file")
  found=""
  while read -r steps package gives; do
    case $steps in '' | '#'*) continue ;; esac
    case " $gives " in *" $what "*) ;; *) continue ;; esac
    for s in $(steps_before "$step"); do
      case ",$steps," in *",$s,"*) found=$package ;; esac
    done
  done < "$list"
  if [ -z "$found" ]; then
    echo "$file looks for $what, which no package of $list gives for the steps $(steps_before "$step")"
    fail=1
  fi
done < <(looked_for | sort -u)

# docs/building.md names every package of the list.
while read -r steps package _; do
  case $steps in '' | '#'*) continue ;; esac
  grep -qw -- "$package" docs/building.md || { echo "docs/building.md does not name $package"; fail=1; }
done < "$list"

# Where a listed package is installed, it gives what the list says.
if command -v dpkg-query > /dev/null; then
  while read -r steps package gives; do
    case $steps in '' | '#'*) continue ;; esac
    dpkg-query -W -f='${Status}\n' "$package" 2> /dev/null | grep -q 'ok installed' || continue
    files=$(dpkg -L "$package" 2> /dev/null)
    for what in $gives; do
      name=${what#*:}
      case $what in
        program:*)
          path=$(command -v "$name") || { echo "$package is installed but gives no command $name"; fail=1; continue; }
          case $path in /usr/local/* | /root/* | /home/* | /opt/*) continue ;; esac  # not Debian's own
          owner=$(dpkg -S "$path" 2> /dev/null || dpkg -S "$(readlink -f "$path")" 2> /dev/null)
          case $owner in "$package"[:,]* | *", $package"[:,]*) ;;
            *) echo "$name is $path, from ${owner%%:*}, not from $package"; fail=1 ;; esac ;;
        cmake:*)
          grep -qiE "/($name)(Config|-config)\.cmake$" <<< "$files" ||
            { echo "$package has no CMake package $name"; fail=1; } ;;
        file:*)
          grep -qE "(^|/)${name#/}$" <<< "$files" || { echo "$package has no file $name"; fail=1; } ;;
      esac
    done
  done < "$list"
fi
exit $fail
