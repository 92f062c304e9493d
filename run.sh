#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs the launch demo (a player's whole road, see
# scripts/launch-demo.sh). `./run.sh patch` runs the patch-only demo instead.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
# ./run.sh portal: the web launch control's demo portal page instead.
[ "${1:-}" = portal ] && exec "$root/scripts/portal-demo.sh" "$root/build"

if [ "${1:-}" != patch ]; then
  exec "$root/scripts/launch-demo.sh"
fi
demo="$root/build/demo"
mkdir -p "$demo"
printf '123456789' > "$demo/digits.txt"
printf '\xff\x01' > "$demo/ff01.bin"
echo "== zpak crc: CRC-32, signed byte sum, name"
"$root/build/bin/zpak" crc "$demo/digits.txt" "$demo/ff01.bin" "$root/build/bin/zpak"
echo "== zpak hash: the name keys of a pak entry"
"$root/build/bin/zpak" hash "Data/Maps/Town.PAK"
echo
"$root/scripts/demo.sh"
