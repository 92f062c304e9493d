#!/usr/bin/env bash
# The Windows programs' end-to-end runs under Wine against nginx on 127.0.0.1 (ctest in build-win
# runs them; WINEPREFIX names the prefix the build made):
#   wine-e2e.sh patch BUILD   zpak.exe publishes two versions of a sample game, patches a client
#                             folder to each from nginx, verifies the pak set and extracts it: the
#                             files must equal the published ones
#   wine-e2e.sh launch BUILD  the player's road: a launcher of version 0.11 started with a hand-off
#                             updates itself to 0.12 through its clone, reads its game information,
#                             finds the install in the registry, patches the empty game folder and
#                             starts the game client with the authentication code
set -euo pipefail
what="$1"
build="$(cd "$2" && pwd)"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
export WINEDEBUG=-all
work="$(mktemp -d "${TMPDIR:-/tmp}/velmora-wine-e2e.XXXXXX")"
# nginx's worker runs as another user and must read what it serves.
chmod 755 "$work"
# A Windows path for a Linux one: Wine's drive Z: is the root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
fail() {
  echo "wine-e2e: $*" >&2
  exit 1
}
for program in wine nginx python3; do
  command -v "$program" >/dev/null ||
    { rmdir "$work"; fail "$program is not installed: apt-get install $program (scripts/install-deps.sh installs it)"; }
done
# Every program this run starts carries the mark, also those the launcher starts in sessions of their
# own; whatever still runs when the run ends goes with it (the prefix's Wine server, shared by every
# run, stays).
export VELMORA_WINE_E2E_RUN="$work"
end_programs() {
  local signal pid pids
  for signal in TERM KILL; do
    pids=
    for pid in $(grep -lzsxF "VELMORA_WINE_E2E_RUN=$work" /proc/[0-9]*/environ | cut -d/ -f3); do
      [ "$pid" = $$ ] && continue
      case "$(readlink "/proc/$pid/exe" 2>/dev/null)" in */wineserver*) continue ;; esac
      pids="$pids $pid"
    done
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -s "$signal" $pids 2>/dev/null || true
    [ "$signal" = KILL ] || sleep 1
  done
}

case "$what" in
patch)
  trap '"$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true; end_programs; rm -rf "$work"' EXIT
  zpak=("wine" "$build/bin/zpak.exe")
  python3 "$root/scripts/make-sample-game.py" "$work/game-v1" 1
  python3 "$root/scripts/make-sample-game.py" "$work/game-v2" 2
  mkdir -p "$work/server"
  port=$("$root/scripts/nginx-serve.sh" start "$work/server" "$work/nginx")
  for version in 1 2; do
    "${zpak[@]}" publish "$(winpath "$work/game-v$version")" "$(winpath "$work/server")" --lzma '*.int' >/dev/null 2>&1 ||
      fail "publish of version $version failed"
    "${zpak[@]}" patch "http://127.0.0.1:$port/" "$(winpath "$work/client")" res.pak --connections 4 >"$work/patch.out" 2>&1 ||
      { cat "$work/patch.out"; fail "patch to version $version failed"; }
    "${zpak[@]}" verify "$(winpath "$work/client/res.pak")" >/dev/null 2>&1 || fail "verify after version $version failed"
    rm -rf "$work/check"
    (cd "$work/client" && "${zpak[@]}" extract res.pak "$(winpath "$work/check")" >/dev/null 2>&1) ||
      fail "extract after version $version failed"
    diff -r "$work/game-v$version" "$work/check" || fail "the patched files differ from version $version"
    echo "wine-e2e: patched to version $version: $(find "$work/check" -type f | wc -l) files equal the published ones"
  done
  ;;
launch)
  stage="$root/scripts/stage-launch.py"
  trap 'python3 "$stage" stop "$work" >/dev/null 2>&1 || true; end_programs; [ -n "${VELMORA_WINE_KEEP:-}" ] || rm -rf "$work"' EXIT
  rmdir "$work"
  # A game id of this run's own: the install record goes to the prefix's registry.
  game_id="velmora-wine-$$"
  python3 "$stage" start "$work" --windows --build "$build" --launcher 0.11 --server-version 0.12 \
    --game-id "$game_id" --client VelmoraGame --auth "wine-auth-$$" >/dev/null
  . "$work/stage.env"
  record="$work/demo-game.record"
  export VELMORA_UI=headless VELMORA_DEMO_GAME_RECORD="$(winpath "$record")"
  status=0
  timeout 180 wine "$STAGE_LAUNCHER" "$STAGE_HANDOFF" >"$work/launcher.out" 2>&1 || status=$?
  for _ in $(seq 300); do grep -q '^arg' "$record" 2>/dev/null && break; sleep 0.1; done
  # The old launcher ended at once; its clone and the new launcher go on: wait until no program
  # runs from the launcher folder any more.
  launcher_dir="$(winpath "$STAGE_LAUNCHER_DIR")"
  for _ in $(seq 300); do
    ps -eo args= | awk -v d="$launcher_dir" 'index($0, d) == 1 { found = 1 } END { exit !found }' || break
    sleep 0.1
  done
  wine "$build/bin/velmora-reg.exe" del HKLM "SOFTWARE\\Quillmark\\$game_id" >/dev/null 2>&1 || true
  if ! grep -q "^arg	wine-auth-$$\$" "$record" 2>/dev/null; then
    cat "$work/launcher.out" >&2
    fail "the game client was not started with the authentication code (launcher exit $status)"
  fi
  [ -f "$STAGE_GAME/velmora.pak" ] || fail "no pak set in the game folder"
  cmp -s "$STAGE_LAUNCHER" "$build/launchers/0.12/VelmoraLauncher.exe" ||
    fail "the launcher folder does not hold the launcher of version 0.12"
  echo "wine-e2e: the launcher patched $(find "$STAGE_GAME" -type f | wc -l) files and started the client:"
  sed 's/^/  /' "$record"
  ;;
*)
  fail "unknown run $what"
  ;;
esac
