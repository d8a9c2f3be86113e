#!/usr/bin/env bash
# Fails when a file of an imaging layer includes a header of a later layer. The layer order
# is the order of the ravelt_library lines in imaging/CMakeLists.txt; every folder directly
# under imaging/ must be one of them.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t layers < <(sed -nE 's/^ravelt_library\(imaging_[a-z0-9_]+ ([a-z0-9_]+)\).*/\1/p' imaging/CMakeLists.txt)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
for dir in imaging/*/; do
  name=$(basename "$dir")
  if [[ -z ${rank[$name]+x} ]]; then
    echo "check-layers: imaging/$name is not a layer of imaging/CMakeLists.txt"
    status=1
  fi
done

while IFS= read -r file; do
  layer=${file#imaging/}
  layer=${layer%%/*}
  [[ -n ${rank[$layer]+x} ]] || continue
  while IFS=: read -r line target; do
    if [[ -z ${rank[$target]+x} ]]; then
      echo "$file:$line: includes imaging/$target/, which is no layer"
      status=1
    elif (( rank[$target] > rank[$layer] )); then
      echo "$file:$line: $layer/ includes $target/, a later layer"
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"imaging/' "$file" |
           sed -E 's/^([0-9]+):.*"imaging\/([^/"]+)\/.*/\1:\2/')
done < <(find imaging -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) | sort)

if (( status == 0 )); then echo "check-layers: ${layers[*]}: no include runs back up"; fi
exit $status
