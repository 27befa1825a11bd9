#!/usr/bin/env bash
# The house has floors, and includes between folders run down only:
#   web/ (the playground's glue), grading/ (pl0check and its library)
#   driver/ (the programs and their sessions)
#   interpreter/, listing/
#   compiler/
#   scanner/
#   diagnostics/
#   base/ (limits, statuses, the console, the platform seam, stops)
# A file may include its own folder and any folder below it.
#   tests/floors.sh [SOURCE_DIR]
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2
floor() {
  case $1 in
    base) echo 0 ;;
    diagnostics) echo 1 ;;
    scanner) echo 2 ;;
    compiler) echo 3 ;;
    interpreter | listing) echo 4 ;;
    driver) echo 5 ;;
    web | grading) echo 6 ;;
    *) echo "" ;;
  esac
}
bad=0
for dir in base diagnostics scanner compiler interpreter listing driver web grading; do
  own=$(floor "$dir")
  for file in "$dir"/*.h "$dir"/*.cpp; do
    [ -f "$file" ] || continue
    while IFS= read -r target; do
      to=$(floor "${target%%/*}")
      if [ -z "$to" ]; then
        echo "$file includes $target, which stands on no floor"
        bad=1
      elif [ "$to" -gt "$own" ]; then
        echo "$file includes $target, a floor above its own"
        bad=1
      elif [ "$to" -eq "$own" ] && [ "${target%%/*}" != "$dir" ]; then
        echo "$file includes $target, a folder beside its own"
        bad=1
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
done
[ "$bad" = 0 ] && echo "every include runs down"
exit "$bad"
