#!/usr/bin/env bash
# The launch demo: a player's whole road from the portal's hand-off to the game client's start. A
# launcher of version 0.11 finds 0.12 on the launcher server, updates itself through its clone; the
# new launcher checks the install in a sandboxed registry, patches the empty game folder from nginx on
# 127.0.0.1 (rate-limited, so the progress can be watched) and starts demo-game with the hand-off's
# authentication code. Run it after a build (./run.sh does both).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/demo/launch"
stage="$root/scripts/stage-launch.py"
trap 'python3 "$stage" stop "$work" >/dev/null 2>&1 || true' EXIT

# The launchers still running from the player's launcher folder (a successor may still start).
launchers_running() {
  local p
  for p in /proc/[0-9]*; do
    case "$(readlink "$p/exe" 2>/dev/null)" in "$STAGE_LAUNCHER_DIR"/*) return 0 ;; esac
  done
  return 1
}

rm -rf "$work-content"
python3 "$root/scripts/make-sample-game.py" "$work-content" 1
echo "== staging: the sample game published, served with nginx, the install in a sandboxed registry"
python3 "$stage" start "$work" --content "$work-content" --launcher 0.11 --server-version 0.12 --rate 1m \
  --game-id velmora-demo --client VelmoraGame --beside-other-games >/dev/null
. "$work/stage.env"
echo "   patch server      $STAGE_URL  (LauncherInfo.dat names 0.12; GameInfo.dat under /install/)"
echo "   launcher folder   $STAGE_LAUNCHER_DIR  (VelmoraLauncher 0.11, FWLDRS.dll)"
echo "   game folder       $STAGE_GAME  (empty; the registry store at $VELMORA_REGISTRY_DIR names it)"
echo "== the portal starts the launcher with the hand-off:"
echo "   VelmoraLauncher '$STAGE_HANDOFF'"
export VELMORA_DEMO_GAME_RECORD="$work/demo-game.record"
# With a display the launcher opens its window (the player presses 게임시작 once the patch is done);
# without one it runs headless and starts the game by itself.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${VELMORA_UI:-gtk}" != headless ]; then
  echo "== the launcher window opens: press 게임시작 (game start) once the patch is done"
  waits=3000
else
  export VELMORA_UI=headless
  waits=1200
fi
status=0
"$STAGE_LAUNCHER" "$STAGE_HANDOFF" || status=$?
# The old launcher has ended; its clone and then the new launcher go on writing to this terminal.
for _ in $(seq "$waits"); do launchers_running || break; sleep 0.1; done
for _ in $(seq 100); do grep -q '^arg' "$VELMORA_DEMO_GAME_RECORD" 2>/dev/null && break; sleep 0.1; done
sleep 0.3 # demo-game says what it found in the game folder
echo
echo "== the launcher the portal started ended with exit code $status"
if cmp -s "$STAGE_LAUNCHER" "$root/build/launchers/0.12/VelmoraLauncher"; then
  echo "   the launcher folder now holds VelmoraLauncher 0.12"
else
  echo "   the launcher folder does not hold VelmoraLauncher 0.12" >&2; exit 1
fi
echo "== the game client (demo-game, published as VelmoraGame) was started as:"
sed 's/^/   /' "$VELMORA_DEMO_GAME_RECORD"
