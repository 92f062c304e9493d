#!/usr/bin/env bash
# Cross-builds the Windows programs and test suites with mingw-w64 into one build folder
# (build-win/ by default); ctest in that folder runs the suites under Wine.
#   scripts/build-windows.sh [FOLDER [extra cmake -D options...]]
#
# The third-party libraries have no mingw packages in Debian (zlib aside), so they are built once
# from Debian's own sources into a cache outside the tree (VELMORA_WIN_DEPS, default
# ~/.cache/velmora/win-deps-<recipe>): Lua 5.1, minizip from zlib's contrib folder, libsodium,
# zstd and GoogleTest. Nothing of theirs enters the repository. The LZMA SDK is compiled by the project itself
# from lzma-dev's sources, as on Linux; Boost is header-only and comes from libboost-dev.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="${1:-$root/build-win}"
shift || true

triple=x86_64-w64-mingw32
# Bump when the recipe below changes, so every machine builds its cache again.
recipe=1
deps="${VELMORA_WIN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora/win-deps-$recipe}"
jobs="${VELMORA_WIN_JOBS:-2}"

packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev wine wine64 dpkg-dev make autoconf automake libtool
  cmake ninja-build lzma-dev libboost-dev libboost-date-time-dev googletest python3
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "build-windows: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's sources of the packages named, unpacked into the folder $1. In a subshell, so that the
# source entry goes however the fetch ends, and the callers' own traps stay theirs.
fetch_sources() (
  work="$1" src_list=/etc/apt/sources.list.d/velmora-win-deb-src.sources
  shift
  # The source entry exists only while the sources are fetched.
  trap '$SUDO rm -f "$src_list"' EXIT
  # The first stanza is the main archive: the security archive's mirror does not serve every source.
  awk 'NF == 0 { exit } { sub(/^Types:.*/, "Types: deb-src"); print }' /etc/apt/sources.list.d/debian.sources |
    $SUDO tee "$src_list" >/dev/null
  $SUDO apt-get update -qq
  (cd "$work" && apt-get source -qq "$@" 2>&1 >/dev/null | grep -vE '^(dpkg-source: info|W: Download is performed unsandboxed)' || true)
  $SUDO rm -f "$src_list"
  $SUDO apt-get update -qq
)

build_deps() {
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  fetch_sources "$work" lua5.1 zlib libsodium

  local prefix="$deps.partial"
  rm -rf "$prefix"
  mkdir -p "$prefix/include/minizip" "$prefix/lib" "$prefix/boost-include"
  local cc="$triple-gcc-posix" ar="$triple-ar"

  # Lua 5.1: the library without the stand-alone interpreter and compiler.
  local lua
  lua="$(find "$work" -maxdepth 1 -type d -name 'lua5.1-*' | head -n1)"
  mkdir -p "$work/lua-obj"
  for c in "$lua"/src/*.c; do
    case "$(basename "$c")" in lua.c | luac.c | print.c) continue ;; esac
    "$cc" -O2 -c "$c" -o "$work/lua-obj/$(basename "$c" .c).o"
  done
  "$ar" rcs "$prefix/lib/liblua5.1.a" "$work"/lua-obj/*.o
  cp "$lua"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h} "$lua"/etc/lua.hpp "$prefix/include/"

  # minizip from zlib's contrib folder, with the Windows file functions (wide paths).
  local zlib mz
  zlib="$(find "$work" -maxdepth 1 -type d -name 'zlib-*' | head -n1)"
  mz="$zlib/contrib/minizip"
  mkdir -p "$work/mz-obj"
  for c in ioapi.c unzip.c zip.c iowin32.c; do
    "$cc" -O2 -w -c "$mz/$c" -o "$work/mz-obj/${c%.c}.o"
  done
  "$ar" rcs "$prefix/lib/libminizip.a" "$work"/mz-obj/*.o
  cp "$mz"/{ioapi.h,unzip.h,zip.h,iowin32.h,crypt.h} "$prefix/include/minizip/"

  # libsodium, static.
  local sodium
  sodium="$(find "$work" -maxdepth 1 -type d -name 'libsodium-*' | head -n1)"
  # Debian's source has no generated configure script: its build makes one, as this does.
  (cd "$sodium" && { [ -x configure ] || autoreconf -fi >/dev/null 2>&1; } && ./configure -q --host="$triple" CC="$cc" --prefix="$prefix" --disable-shared \
    --enable-static --disable-pie >/dev/null && make -s -j"$jobs" >/dev/null && make -s install >/dev/null)

  # GoogleTest (without gmock), static.
  cmake -S /usr/src/googletest -B "$work/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/gtest" -j "$jobs" >/dev/null
  cmake --install "$work/gtest" >/dev/null

  # Boost's headers compile for mingw when their parent is a folder of its own: /usr/include itself
  # would put the Linux system headers first.
  ln -s /usr/include/boost "$prefix/boost-include/boost"

  rm -rf "$deps"
  mv "$prefix" "$deps"
}

# zstd came after the first recipe: a cache without it gains it alone, into the same folder.
build_zstd() {
  local work
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' RETURN
  fetch_sources "$work" libzstd
  local zstd cc="$triple-gcc-posix" ar="$triple-ar"
  zstd="$(find "$work" -maxdepth 1 -type d -name 'libzstd-*' | head -n1)"
  mkdir -p "$work/zstd-obj"
  # The C sources only: the decoder's x86 assembly is for ELF targets.
  for c in "$zstd"/lib/common/*.c "$zstd"/lib/compress/*.c "$zstd"/lib/decompress/*.c; do
    "$cc" -O2 -DZSTD_DISABLE_ASM -DZSTD_MULTITHREAD -c "$c" -o "$work/zstd-obj/$(basename "$c" .c).o"
  done
  "$ar" rcs "$1/lib/libzstd.a.partial" "$work"/zstd-obj/*.o
  cp "$zstd"/lib/zstd.h "$zstd"/lib/zstd_errors.h "$1/include/"
  mv "$1/lib/libzstd.a.partial" "$1/lib/libzstd.a"
}

if [ ! -f "$deps/lib/liblua5.1.a" ] || [ ! -f "$deps/lib/libsodium.a" ] || [ ! -d "$deps/lib/cmake/GTest" ]; then
  echo "build-windows: building the third-party libraries into $deps"
  start=$(date +%s)
  mkdir -p "$(dirname "$deps")"
  build_deps
  echo "build-windows: third-party libraries built in $(($(date +%s) - start)) s"
fi
if [ ! -f "$deps/lib/libzstd.a" ]; then
  echo "build-windows: building zstd into $deps"
  build_zstd "$deps"
fi

# Wine runs the build's own helpers (the resource packer) and the tests. Its prefix is made once
# and set to Windows 10; Boost.Interprocess' message queues need the boot id Wine 8 does not set.
# The wine server is kept running with its output away from the caller: Wine's background services
# inherit the pipes of whatever starts them and would hold a build or a ctest run open for minutes.
export WINEDEBUG=-all
wineprefix="${WINEPREFIX:-$HOME/.wine}"
if [ ! -f "$wineprefix/system.reg" ]; then
  echo "build-windows: creating the Wine prefix $wineprefix"
  # Wine makes the prefix's folder but not its parents (a fresh build folder holds it).
  mkdir -p "$wineprefix"
  wineboot --init >/dev/null 2>&1 </dev/null
  wine winecfg /v win10 >/dev/null 2>&1 </dev/null
  wine reg add 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Memory Management\PrefetchParameters' \
    /v BootId /t REG_DWORD /d 1 /f >/dev/null 2>&1 </dev/null
fi
wineserver -p >/dev/null 2>&1 </dev/null &
# The first program of a prefix starts Wine's services, which stay as long as the server does: started
# here, they hold /dev/null and not the pipe of a build step or a test that would wait for them.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true

# ccache, where installed, keeps rebuilds from a fresh clone or another checkout short: paths are
# hashed relative to the checkout, so every clone shares one cache.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi
if [ ! -f "$folder/build.ninja" ] || [ "$#" -gt 0 ]; then
  cmake -S "$root" -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DVELMORA_WIN_DEPS="$deps" -DVELMORA_BENCH=OFF "${launcher[@]}" "$@" >/dev/null
fi
cmake --build "$folder" -j "$jobs"

# Wine brings DLLs of its own (zlib1.dll among them) that would hide a dependency a player's
# Windows lacks: every program must import only the system's own DLLs.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|uuid|wininet|ws2_32|mswsock|msvcrt|comctl32|comdlg32|shlwapi|version|bcrypt|crypt32)\.dll$'
bad=0
for exe in "$folder"/bin/*.exe "$folder"/tests/*.exe; do
  [ -f "$exe" ] || continue
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "build-windows: $(basename "$exe") imports $dll, which Windows does not ship" >&2
      bad=1
    fi
  done < <("$triple-objdump" -p "$exe" | awk '/DLL Name:/ { print $3 }')
done
exit "$bad"

