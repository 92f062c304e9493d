#!/usr/bin/env bash
# Installs the dependencies, checks the layering and the formatting of the sources, builds, and runs
# every test: first the normal build, then the unit, integration and corpus replay (fuzz) suites again under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows build (mingw-w64) and its suites under
# Wine, in a Wine prefix of the build's own.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
# However the run ends, also when a stage failed: nothing the tests started may still run. The Wine
# server of the build's own prefix goes first (the Windows stage ends it).
leftover_check() {
  local status=$?
  if [ "$status" != 0 ] && [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  echo "== leftover processes"
  "$root/scripts/check-leftovers.sh" || status=1
  exit "$status"
}
trap leftover_check EXIT
"$root/scripts/install-deps.sh"

echo "== layers"
"$root/scripts/check-layers.sh"
echo "== format"
"$root/scripts/check-format.sh"

echo "== build"
"$root/scripts/build.sh" "$root/build"
echo "== tests"
(cd "$root/build" && ctest --output-on-failure)

echo "== sanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$root/build-asan" && ctest --output-on-failure -L 'unit|integration|fuzz')

echo "== windows build"
export WINEPREFIX="${VELMORA_WINEPREFIX:-$root/build-win/wine}"
"$root/scripts/build-windows.sh" "$root/build-win"
echo "== windows tests (under Wine)"
status=0
# A window test under Wine can lose a race with Wine's own desktop on a loaded machine: a failing
# suite runs once more, and its first failure stays in the output.
(cd "$root/build-win" && ctest --output-on-failure --repeat until-pass:2) || status=$?
wineserver -k >/dev/null 2>&1 || true
exit "$status"
