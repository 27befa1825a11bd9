#!/usr/bin/env bash
# The house has floors, and includes between folders run down only. From
# the ground up:
#   base/ (limits, statuses, the console, the platform seam, stops, places
#     in the source and the column rule)
#   scanner/ (symbols, the source as it reads it)
#   diagnostics/ (symbol sets and test, the error table, reports, messages,
#     the source as the compiler reports through it)
#   compiler/
#   interpreter/, listing/, layout/ (the one layout of a program)
#   driver/ (the programs, their sessions and the source reader)
#   lsp/ (the language server and pl0lsp)
#   web/ (the playground's glue), grading/ (pl0check and its library)
# and beside the house, above every floor, tests/, then fuzz/ and bench/,
# which take the tests' support files.
#
# A file may include its own folder and any folder below it; folders on one
# floor do not include each other. Every C and C++ source under every
# folder is read, subfolders too, and every form of include ("x/y.h",
# <x/y.h>, spaces after # and before the name); an include names a folder
# of the tree when the path from the including file's folder or from the
# top of the tree starts in it. From the includes comes the graph of the
# folders, which must hold no loop. A folder that holds sources and stands
# on no floor fails too, as does an include of one.
#   tests/floors.sh [SOURCE_DIR]
set -u
cd "${1:-$(dirname "$0")/..}" || exit 2

floors=(
  "base"
  "scanner"
  "diagnostics"
  "compiler"
  "interpreter listing layout"
  "driver"
  "lsp"
  "web grading"
  "tests"
  "fuzz bench"
)
declare -A floor_of
for k in "${!floors[@]}"; do
  for dir in ${floors[k]}; do floor_of[$dir]=$k; done
done

sources=(-name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.hxx' -o -name '*.h++'
  -o -name '*.H' -o -name '*.inc' -o -name '*.inl' -o -name '*.ipp' -o -name '*.tcc'
  -o -name '*.tpp' -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx'
  -o -name '*.c++' -o -name '*.C' -o -name '*.cppm' -o -name '*.ixx')
dirs=()
for dir in */; do
  dir=${dir%/}
  [ "$dir" = build ] || dirs+=("$dir")
done
# What the tree keeps of others (node_modules) and hidden folders are not
# its own sources.
mapfile -t files < <(find "${dirs[@]}" \( -name node_modules -o -name '.*' \) -prune \
  -o -type f \( "${sources[@]}" \) -print | LC_ALL=C sort)

# The path p with its "." and ".." taken out, in normal.
normalize() {
  local part
  local -a parts out=()
  IFS=/ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) if [ "${#out[@]}" -gt 0 ] && [ "${out[-1]}" != .. ]; then unset 'out[-1]'; else out+=(..); fi ;;
      *) out+=("$part") ;;
    esac
  done
  normal=$(IFS=/ && echo "${out[*]}")
}

# The folder of the tree that target, included from file, stands in, in
# folder; empty for a header of the system or of a library.
resolve() {
  local file=$1 target=$2
  folder=
  if [ "${target:0:1}" != / ] && [ -e "${file%/*}/$target" ]; then
    normalize "${file%/*}/$target"
    case $normal in .. | ../*) return ;; esac
    folder=${normal%%/*}
  elif [[ $target == */* ]] && [ -d "${target%%/*}" ]; then
    folder=${target%%/*}
  fi
}

bad=0
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^>"]+)[>"]'
declare -A arrow  # "from to": the first include that makes the arrow
declare -A told   # folders already told to stand on no floor
for file in "${files[@]}"; do
  from=${file%%/*}
  if [ -z "${floor_of[$from]+x}" ] && [ -z "${told[$from]+x}" ]; then
    echo "$from/ holds sources ($file) and stands on no floor"
    told[$from]=1
    bad=1
  fi
  while IFS=: read -r n text; do
    [[ $text =~ $include_re ]] || continue
    target=${BASH_REMATCH[1]}
    resolve "$file" "$target"
    [ -z "$folder" ] || [ "$folder" = "$from" ] && continue
    [ -n "${arrow["$from $folder"]+x}" ] || arrow["$from $folder"]="$file:$n includes $target"
    [ -z "${floor_of[$from]+x}" ] && continue
    if [ -z "${floor_of[$folder]+x}" ]; then
      echo "$file:$n includes $target, which stands on no floor"
      bad=1
    elif [ "${floor_of[$folder]}" -gt "${floor_of[$from]}" ]; then
      echo "$file:$n includes $target, a floor above its own"
      bad=1
    elif [ "${floor_of[$folder]}" -eq "${floor_of[$from]}" ]; then
      echo "$file:$n includes $target, a folder beside its own"
      bad=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
done

# Loops: the folders that reach each other through the arrows.
declare -A reach
nodes=()
for key in "${!arrow[@]}"; do
  reach[$key]=1
  for node in $key; do
    [[ " ${nodes[*]} " == *" $node "* ]] || nodes+=("$node")
  done
done
[ "${#nodes[@]}" -gt 0 ] && mapfile -t nodes < <(printf '%s\n' "${nodes[@]}" | LC_ALL=C sort)
for via in "${nodes[@]}"; do
  for a in "${nodes[@]}"; do
    [ -n "${reach["$a $via"]+x}" ] || continue
    for b in "${nodes[@]}"; do
      [ -n "${reach["$via $b"]+x}" ] && reach["$a $b"]=1
    done
  done
done
declare -A in_loop
for a in "${nodes[@]}"; do
  [ -n "${in_loop[$a]+x}" ] && continue
  loop=("$a")
  for b in "${nodes[@]}"; do
    [ "$b" != "$a" ] && [ -n "${reach["$a $b"]+x}" ] && [ -n "${reach["$b $a"]+x}" ] && loop+=("$b")
  done
  [ "${#loop[@]}" -gt 1 ] || continue
  echo "a loop between the folders ${loop[*]}:"
  for b in "${loop[@]}"; do
    in_loop[$b]=1
    for c in "${loop[@]}"; do
      [ -n "${arrow["$b $c"]+x}" ] && echo "  $b -> $c: ${arrow["$b $c"]}"
    done
  done
  bad=1
done

[ "$bad" = 0 ] && echo "every include runs down: ${#files[@]} files, ${#arrow[@]} arrows between folders, no loop"
exit "$bad"
