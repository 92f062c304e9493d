#!/usr/bin/env bash
# The demo portal page of the web launch control. Serves control/portal on 127.0.0.1, registers the
# built VelmoraLx into a private browser profile, writes the extension for this page's origin and,
# when a display is there, opens Chromium with that extension loaded on the page. Without a display
# it prints the address and the steps. Ctrl-C ends it
# and unregisters again.
#   scripts/portal-demo.sh [BUILD_FOLDER] [PORT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
port="${2:-8765}"
control="$build/bin/VelmoraLx"
[ -x "$control" ] || { echo "portal-demo: $control is not built (run scripts/build.sh)" >&2; exit 1; }

work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-portal.XXXXXX")"
profile="$work/profile"
mkdir -p "$profile" "$work/tmp"
pids=()
cleanup() {
  "$control" --unregister --user --target "$profile" || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

"$control" --register --user --target "$profile"
# The extension for this page's origin alone (the shipped one names the operator's portal).
cmake -DORIGINS="http://127.0.0.1:$port" -DOUTPUT="$work/extension" -P "$root/control/extension/MakeExtension.cmake"
extension="$work/extension"
# The control takes hand-offs for the launcher server's host; the page's example hand-off names
# 127.0.0.1.
export VELMORA_LAUNCHER_SERVER="${VELMORA_LAUNCHER_SERVER:-http://127.0.0.1:8080}"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/control/portal" >"$work/server.log" 2>&1 &
pids+=($!)
url="http://127.0.0.1:$port/index.html"
echo "== portal page: $url"
echo "   the control: $control (the launcher beside it: $build/bin/VelmoraLauncher)"
echo "   the extension: $extension (load it unpacked; its id is lcbmkngeeajnhhohijfdjaobgonickhh)"

browser="$(command -v chromium || command -v chromium-browser || true)"
if [ -n "$browser" ] && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
  TMPDIR="$work/tmp" "$browser" "${sandbox[@]}" --user-data-dir="$profile" --no-first-run \
    --load-extension="$extension" "$url" >"$work/browser.log" 2>&1 &
  pids+=($!)
  echo "== Chromium is open on the page (private profile); Ctrl-C ends the demo"
else
  echo "== no display or no chromium: start a browser with --user-data-dir=$profile"
  echo "   --load-extension=$extension and open the page; Ctrl-C ends the demo"
fi
wait "${pids[0]}"
