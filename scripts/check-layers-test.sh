#!/usr/bin/env bash
# Tries scripts/check-layers.sh on scratch copies of the tree: the clean copy
# must pass, each copy with one deliberate wrong-way include must fail.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="${1:-$(cd "$here/.." && pwd)}"
check="$here/check-layers.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

copy() {
  mkdir -p "$scratch/tree"
  (cd "$src" && find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print0 |
    xargs -0 cp --parents -t "$scratch/tree")
}

failed=0
copy
if ! "$check" "$scratch/tree" >/dev/null 2>&1; then
  echo "FAIL: the clean copy was refused"
  failed=1
fi

# file | line to append
cases=(
  "render/Texture.cpp|#include \"world/World.h\""
  "platform/SoundSystem.cpp|#include \"shell/Config.h\""
  "base/Maths.cpp|#include \"os/Clock.h\""
  "os/Clock.cpp|#include \"base/Maths.h\""
  "net/NetSession.cpp|#include \"render/RenderBackend.h\""
  "game/GameMain.cpp|#include \"shell/MainWindow.h\""
  "tools/ByteWriter.cpp|#include \"game/GameMain.h\""
  "tests/world/WorldTest.cpp|#include \"tests/shell/ShellFakes.h\""
  "tests/render/AdapterTest.cpp|#include \"game/GameMain.h\""
  "render/Screenshot.cpp|#include <unistd.h>"
  "shell/Startup.cpp|#include <sys/stat.h>"
  "world/WorldList.cpp|#include <strings.h>"
  "platform/Music.cpp|#include <SDL2/SDL.h>"
  "game/GameMain.cpp|  #  include <epoxy/gl.h>"
)
for c in "${cases[@]}"; do
  file="${c%%|*}"
  line="${c#*|}"
  cp "$scratch/tree/$file" "$scratch/saved"
  echo "$line" >>"$scratch/tree/$file"
  if "$check" "$scratch/tree" >/dev/null 2>&1; then
    echo "FAIL: $file with '$line' passed"
    failed=1
  fi
  cp "$scratch/saved" "$scratch/tree/$file"
done
if ((failed)); then exit 1; fi
echo "check-layers refused every wrong-way include (${#cases[@]} cases)"
