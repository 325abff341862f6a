#!/usr/bin/env bash
# Lists every #include "..." in the library's folders that reaches a folder the including folder
# may not use, one line each, and exits 1 when there is one. Each folder uses only the folders
# below it; the table is the "may use" column of the README's layout table. A folder always uses
# itself (models/classes and models/operations are models/). The argument is the tree to check,
# the project by default.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

declare -A may_use=(
  [include]=""
  [link]="include"
  [emulation]="include"
  [core]="include link emulation"
  [clock]="include link core"
  [modules]="include link core"
  [models]="include link emulation core clock modules"
  [api]="include link emulation core clock modules models"
)
# The taps operations run on the instrument object: their one file may hold it.
allowed_exceptions=("emulation/TXEmulation.cpp core/IBert.h")

folders=(include link emulation core clock modules models api)
present=()
for folder in "${folders[@]}"; do
  [ -d "$folder" ] && present+=("$folder")
done
broken=0
while IFS=: read -r file line_number line; do
  [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
  target=${BASH_REMATCH[1]}
  from=${file%%/*}
  # A bare name is the public header, the only header the library includes without a folder.
  if [[ $target == */* ]]; then to=${target%%/*}; else to=include; fi
  [[ " $from ${may_use[$from]} " == *" $to "* ]] && continue
  for exception in "${allowed_exceptions[@]}"; do
    [[ "$file $target" == "$exception" ]] && continue 2
  done
  echo "$file:$line_number: includes \"$target\" ($from/ may use: ${may_use[$from]:-nothing})"
  broken=1
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.c' \
  '^[[:space:]]*#[[:space:]]*include' "${present[@]}" | sort -t: -k1,1 -k2,2n)

exit "$broken"
