#!/usr/bin/env bash
# Fails when an include points up a layer, or when a machine header (SDL, GL,
# OpenAL, GTK, POSIX, sockets) is included outside os/.
#   scripts/check-layers.sh [source-root]
set -uo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root" || exit 2

# What each folder may include besides itself, bottom up. CMakeLists.txt
# links the layers in the same order.
declare -A may=(
  [os]=""
  [base]=""
  [platform]="os base"
  [net]="os base platform"
  [BoreaApi]="os base"
  [render]="os base platform net"
  [world]="os base platform net render"
  [sim]="os base platform net render world"
  [frame]="os base platform net render world sim"
  [game]="os base platform net render world sim frame"
  [shell]="os base platform net BoreaApi render world sim frame game"
  [patch]="os base"
  [tools]="os base platform net BoreaApi render world sim patch"
)
# Consumers above every layer: any layer and the writers.
all="os base platform net BoreaApi render world sim frame game shell patch tools"

machine='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(SDL|GL/|GLES|EGL/|epoxy/|AL/|gtk/|gdk/|enet/|glib|gio/|X11/|unistd\.h|fcntl\.h|sys/|strings\.h|dirent\.h|dlfcn\.h|poll\.h|pthread\.h|termios\.h|netdb\.h|netinet/|arpa/|ifaddrs\.h|net/)'

# Besides os/ and its tests: folders still waiting for their os/ services
# (the patch program's tests start it as a child process).
declare -A machineOk=([tests/patch]=1 [tools/installpath]=1)

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# allowed_for <path>: the folders a file may include, own folder included.
allowed_for() {
  local path="$1" top rest sub
  top="${path%%/*}"
  rest="${path#*/}"
  # The demo tool plays demos through the game's recorder: a program on top, like the shell.
  # So does the soak, which drives the whole program.
  # And the kit's soak, which runs the game's directory threads.
  if [[ "$path" == tools/demotool/* || "$path" == tools/soak/* || "$path" == tools/kitsoak/* ]]; then
    echo "$all"
    return
  fi
  # The network peer runs the whole game flow headless, on the display fixture of the tests.
  if [[ "$path" == tools/netpeer/* ]]; then
    echo "$all tests/support"
    return
  fi
  case "$top" in
    tests)
      sub="${rest%%/*}"
      if [[ -v "may[$sub]" ]]; then
        local list="$sub ${may[$sub]}" tl="" f
        for f in $list; do tl="$tl tests/$f"; done
        # tests/support: shared fixtures; the link of each test program
        # still refuses one that needs a layer above the folder.
        echo "$list tools$tl tests/support"
      else
        echo "$all tests tests/support"
      fi
      ;;
    bench | fuzz) echo "$all $top" ;;
    *)
      if [[ -v "may[$top]" ]]; then echo "$top ${may[$top]}"; else echo "$all"; fi
      ;;
  esac
}

declare -A allowedCache=()
while IFS= read -r hit; do
  rel="${hit%%:*}"
  rest="${hit#*:}"
  lineno="${rest%%:*}"
  line="${rest#*:}"
  rel="${rel#./}"
  top="${rel%%/*}"
  if [[ ! -v "allowedCache[$rel]" ]]; then allowedCache[$rel]=" $(allowed_for "$rel") "; fi
  allowed="${allowedCache[$rel]}"
  if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    target="${BASH_REMATCH[1]}"
    [[ "$target" == */* ]] || continue  # a neighbour in the same folder
    folder="${target%%/*}"
    if [[ "$folder" == tests ]]; then
      sub="${target#tests/}"
      folder="tests/${sub%%/*}"
    fi
    [[ "$allowed" == *" $folder "* ]] ||
      fail "$rel:$lineno: includes $target (up or across a layer)"
  elif [[ "$line" =~ $machine ]]; then
    if [[ "$top" != os && "$rel" != tests/os/* && ! -v "machineOk[${rel%/*}]" ]]; then
      fail "$rel:$lineno: machine header outside os/: ${line#*#}"
    fi
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' --exclude-dir='build*' --exclude-dir=.git \
           '^[[:space:]]*#[[:space:]]*include' . | sort)

if ((failures > 0)); then
  echo "check-layers: $failures wrong-way include(s)" >&2
  exit 1
fi
echo "check-layers: every include points down a layer"
