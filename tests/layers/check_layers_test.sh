#!/usr/bin/env bash
# The layering check on a small tree of its own: a clean tree passes, and each way of reaching
# above a floor fails it, naming what goes upward.
#   check_layers_test.sh CHECK_SCRIPT
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A tree with one library a floor, each defining one function, every one using platform's.
# Made and archived once; each case starts from a copy and rebuilds only what it changed.
make_base() {
  mkdir -p "$work/build"
  local f lib
  for f in platform core sound display race screens online app standins; do
    mkdir -p "$work/src/$f"
    touch "$work/src/$f/CMakeLists.txt"
  done
  for lib in platform:tarvel_platform platform:tarvel_readers core:tarvel_tagged_line core:tarvel_core sound:tarvel_sound \
             display:tarvel_display race:tarvel_race screens:tarvel_screens app:tarvel_game; do
    f=${lib%%:*}
    lib=${lib#*:}
    if [ "$lib" = tarvel_platform ]; then
      echo "int ${lib}_fn() { return 1; }" >"$work/src/$f/$lib.cpp"
    else
      printf 'int tarvel_platform_fn();\nint %s_fn() { return tarvel_platform_fn(); }\n' "$lib" \
        >"$work/src/$f/$lib.cpp"
    fi
  done
  echo '#include "platform/p.h"' >"$work/src/race/race.h"
  echo '#include "race/race.h"' >"$work/src/screens/screens.h"
  echo '#include <SDL2/SDL_events.h>' >"$work/src/platform/window.cpp"
  echo '#include "online/ZuvGameNetScoreDll.h"' >"$work/src/app/app.h"
  archive
  mv "$work/src" "$work/base-src"
  mv "$work/build" "$work/base-build"
}
make_tree() {
  rm -rf "$work/src" "$work/build"
  cp -a "$work/base-src" "$work/src"
  cp -a "$work/base-build" "$work/build"
}

archive() {
  local f lib
  for f in "$work"/src/*/tarvel_*.cpp; do
    lib=$(basename "$f" .cpp)
    [ "$f" -nt "$work/build/$(basename "$(dirname "$f")")/lib$lib.a" ] || continue
    mkdir -p "$work/build/$(basename "$(dirname "$f")")"
    c++ -c "$f" -o "$work/build/$lib.o"
    ar rcs "$work/build/$(basename "$(dirname "$f")")/lib$lib.a" "$work/build/$lib.o"
  done
}

# expect NAME pass|fail [MESSAGE]
expect() {
  local name=$1 want=$2 message=${3:-} out rc=0
  out=$("$check" "$work/build" "$work/src" 2>&1) || rc=$?
  if { [ "$want" = pass ] && [ $rc -ne 0 ]; } || { [ "$want" = fail ] && [ $rc -eq 0 ]; } ||
     { [ -n "$message" ] && ! grep -qF -- "$message" <<<"$out"; }; then
    echo "FAILED: $name (wanted $want${message:+ saying \"$message\"}):"
    echo "$out" | sed 's/^/  /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

make_base
make_tree; archive
expect "a tree whose floors use only what is below them" pass

make_tree; echo '#include "race/race.h"' >"$work/src/core/log.h"; archive
expect "core including race" fail "core/ may not include race/"

make_tree; echo '#include "screens/screens.h"' >"$work/src/race/car.cpp"; archive
expect "race including screens" fail "race/ may not include screens/"

make_tree; echo '#include "core/log.h"' >"$work/src/sound/player.cpp"; archive
expect "sound including its sibling core" fail "sound/ may not include core/"

make_tree; echo '#include "../race/race.h"' >"$work/src/screens/menu.cpp"; archive
expect "a relative include out of the folder" fail "reaches out of its folder"

make_tree; echo ' #  include <X11/Xlib.h>' >"$work/src/display/panel.cpp"; archive
expect "X11 above the platform" fail "only platform/ includes this"

make_tree; echo '#include <GLES2/gl2.h>' >"$work/src/app/draw.cpp"; archive
expect "GLES above the platform" fail "only platform/ includes this"

make_tree
printf 'int tarvel_race_fn();\nint tarvel_core_fn() { return tarvel_race_fn(); }\n' >"$work/src/core/tarvel_core.cpp"
archive
expect "core calling into race" fail "libtarvel_core.a (core/) uses 1 symbol(s) of libtarvel_race.a"

make_tree
printf 'int tarvel_game_fn();\nint tarvel_platform_fn() { return tarvel_game_fn(); }\n' >"$work/src/platform/tarvel_platform.cpp"
archive
expect "the platform calling into the frame" fail "libtarvel_platform.a (platform/) uses 1 symbol(s) of libtarvel_game.a"

make_tree
printf 'int tarvel_sound_fn();\nint tarvel_core_fn() { return tarvel_sound_fn(); }\n' >"$work/src/core/tarvel_core.cpp"
archive
expect "core calling into its sibling sound" fail "of libtarvel_sound.a (sound/)"

make_tree
printf 'inline int shared() { return 2; }\nint tarvel_race_fn() { return shared(); }\n' >"$work/src/race/tarvel_race.cpp"
printf 'inline int shared() { return 2; }\nint tarvel_core_fn() { return shared(); }\n' >"$work/src/core/tarvel_core.cpp"
archive
expect "an inline function both have a copy of" pass

make_tree; mkdir -p "$work/src/extras"; touch "$work/src/extras/CMakeLists.txt"; archive
expect "a folder on no floor" fail "extras/ is on no floor"

make_tree; archive; rm "$work/build/race/libtarvel_race.a"
expect "a library not built" fail "libtarvel_race.a is not in"

[ $failures = 0 ] || { echo "$failures case(s) failed"; exit 1; }
