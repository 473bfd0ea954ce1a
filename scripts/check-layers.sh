#!/usr/bin/env bash
# The layer rules that the include roots of the build cannot see:
# - an include is written from the include root of its library ("game/map/tile.h"): a path
#   that resolves next to the including file ("../x.h", "scenes/x.h") would pass the roots by;
# - the model and the content name no screen type (a forward declaration needs no header);
# - the engine includes only its own headers, from its include roots (include/, include/core/,
#   the private src/) and the command lines' plain library (libraries/cli), and its core
#   (base/, support/, include/core/) only the core's.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

while IFS=: read -r file line text; do
  path=${text#*\"}
  path=${path%%\"*}
  if [[ $path == ../* || -f "${file%/*}/$path" ]]; then
    echo "check-layers: $file:$line: include \"$path\" from the include root of its library" >&2
    status=1
  fi
done < <(git ls-files -z 'src/*.cpp' 'src/*.h' 'libraries/*.cpp' 'libraries/*.h' 'platform/*.cpp' 'platform/*.h' \
           'desktop/*.cpp' 'desktop/*.h' 'tools/*.cpp' 'tools/*.h' | xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/')

# The engine: a quoted include resolves in the engine's include roots (its core's alone for a core
# file); the demo program sees its own folder too.
while IFS=: read -r file line text; do
  path=${text#*\"}
  path=${path%%\"*}
  case $file in
    engine/src/base/* | engine/src/support/* | engine/include/core/*)
      roots=(engine/include/core)
      [[ $path == base/* || $path == support/* ]] && roots+=(engine/src) ;;
    engine/demo/*) roots=(engine/include engine/include/core engine/src engine/demo libraries/cli/include) ;;
    *) roots=(engine/include engine/include/core engine/src libraries/cli/include) ;;
  esac
  found=0
  if [[ $path != ../* && $path != */../* ]]; then
    for root in "${roots[@]}"; do
      if [[ -f $root/$path ]]; then
        found=1
        break
      fi
    done
  fi
  if ((!found)); then
    echo "check-layers: $file:$line: include \"$path\" is no header of the engine's ${roots[*]}" >&2
    status=1
  fi
done < <(git ls-files -z 'engine/*.cpp' 'engine/*.h' | xargs -0 -r grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"')

model_and_content=(src/game/*.h src/game/*.cpp src/game/eco src/game/map src/game/quests src/game/savegames
                   src/kelmora/*.h src/kelmora/*.cpp src/kelmora/buildings src/kelmora/units)
if grep -rnE '\bscenes::|\bmapscene::|\bHudLayer\b|namespace scenes\b' "${model_and_content[@]}" >&2; then
  echo "check-layers: the model and the content name no screen (above)" >&2
  status=1
fi
exit $status
