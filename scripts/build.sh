#!/usr/bin/env bash
# Configures and builds one build folder incrementally with Ninja. Options given after the folder
# are applied on every call, also to a folder configured before (cmake keeps them in its cache).
#   scripts/build.sh [FOLDER [extra cmake -D options...]]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build}"
shift || true
# ccache, where installed, keeps rebuilds from a fresh clone or another checkout short: paths are
# hashed relative to the checkout, so every clone shares one cache.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
if [ ! -f "$folder/build.ninja" ] || [ "$#" -gt 0 ]; then
  cmake -S "$root" -B "$folder" -G Ninja "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$folder"
