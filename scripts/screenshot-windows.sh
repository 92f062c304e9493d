#!/usr/bin/env bash
# The README's picture of the launcher under Wine (docs/launcher-wine.png). The Windows build's
# launcher, in a launcher folder of its own, patches a small game from nginx on 127.0.0.1 (rate
# limited, so the bars are caught part way) while Wine draws its GDI window on a private Xvfb;
# ImageMagick's import photographs the screen and the picture is cut to the window. Xvfb has no
# window manager, so there is no title bar: the skin is the whole window.
#   WINEPREFIX=... scripts/screenshot-windows.sh [BUILD-WIN-FOLDER [OUT.png]]
# VELMORA_SHOT_DELAY (seconds after the first frame, default 8) picks the moment; VELMORA_SHOT_NOTICE=1
# gives the window the portal's notice page (the system's browser control; Wine's needs its Gecko
# package, which it would offer to download: the script turns Wine's HTML engine off unless
# WINEDLLOVERRIDES says otherwise, so nothing leaves the machine).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-win}" && pwd)"
out="$(realpath -m "${2:-$root/docs/launcher-wine.png}")"
bins="$build/bin"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES-mshtml=}"

if [ -z "${VELMORA_SHOT_INSIDE:-}" ]; then
  for needed in VelmoraLauncher.exe FWLDRS.dll zpak.exe demo-game.exe velmora-reg.exe; do
    if [ ! -f "$bins/$needed" ]; then
      echo "screenshot-windows: $bins/$needed is missing (scripts/build-windows.sh first)" >&2
      exit 1
    fi
  done
  exec env VELMORA_SHOT_INSIDE=1 xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$build" "$out"
fi

work="$build/screenshot"
www="$work/www"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  "$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true
}
trap cleanup EXIT
cleanup
rm -rf "$work"
mkdir -p "$www/launcher/LauncherContents" "$www/install" "$work/launcher" "$work/game folder" "$work/source/Data"
port="$("$root/scripts/nginx-serve.sh" start "$www" "$work/nginx" 0 400k)"
url="http://127.0.0.1:$port"
win() { winepath -w "$1" 2>/dev/null; }

# The server names the launcher's own version: no self-update, straight to the game's patch.
cat >"$www/launcher/LauncherContents/LauncherInfo.dat" <<EOF
li = LauncherScriptObject:GetLauncherInfo()
li:SetLauncherVersion('0.11')
li:SetLauncherServerURL('$url/launcher/LauncherContents/')
EOF

# A game of a few MiB that does not compress, published with the build's own zpak.
for i in $(seq -w 1 12); do head -c 393216 /dev/urandom >"$work/source/Data/part$i.bin"; done
cp "$bins/demo-game.exe" "$work/source/VelmoraGame.exe"
wine "$bins/zpak.exe" publish "$(win "$work/source")" "$(win "$www/live")" --loose VelmoraGame.exe \
  >"$work/publish.log" 2>&1 </dev/null
cat >"$www/install/GameInfo.dat" <<EOF
local game = LauncherScriptObject:GetGameInfo()
game:SetServerURL('$url/live/')
game:SetPakDir('Data')
game:SetPakName('velmora.pak')
game:SetExeFileName('VelmoraGame.exe')
game:SetExe32Path('VelmoraGame.exe')
game:SetExe64Path('VelmoraGame.exe')
game:SetInstallUrl('$url/install/page.html')
EOF
echo '<html><body>Velmora: install page</body></html>' >"$www/install/page.html"
if [ "${VELMORA_SHOT_NOTICE:-}" = 1 ]; then
  echo "LauncherScriptObject:GetLauncherGUISetup():SetNoticeURL('$url/install/notice.html')" >>"$www/install/GameInfo.dat"
  echo '<html><body style="background:#1e2126;color:#d8d8e8">Velmora notice</body></html>' >"$www/install/notice.html"
fi

# The player's installation: the launcher folder, and the install record in a sandboxed registry.
cp "$bins/VelmoraLauncher.exe" "$bins/FWLDRS.dll" "$work/launcher/"
VELMORA_REGISTRY_DIR="$(win "$work/registry")"
export VELMORA_REGISTRY_DIR
for value in "Install_Dir=$(win "$work/game folder")" "Patcher=VelmoraGame.exe"; do
  wine "$bins/velmora-reg.exe" set HKLM 'SOFTWARE\Quillmark\velmora' "${value%%=*}" "${value#*=}" \
    >>"$work/publish.log" 2>&1 </dev/null
done

# The launcher finds its resource module in the folder it is started in, as the portal starts it.
cd "$work/launcher"
VELMORA_LAUNCHER_SERVER="$url" VELMORA_UI_TRACE=1 wine ./VelmoraLauncher.exe \
  "GameId=velmora|InstallUrl=$url/install/Setup.exe|MemberNo=1|AuthCode=screenshot|" >"$work/launcher.log" 2>&1 \
  </dev/null &
pid=$!
title=""
for _ in $(seq 600); do
  title="$(sed -n 's/^ui: first frame: //p' "$work/launcher.log" | tr -d '\r' | head -n1)"
  [ -n "$title" ] && break
  sleep 0.1
done
if [ -z "$title" ]; then
  echo "screenshot-windows: the launcher window did not appear; its output:" >&2
  cat "$work/launcher.log" >&2
  exit 1
fi
sleep "${VELMORA_SHOT_DELAY:-8}"
geometry="$(xwininfo -root -tree | grep -F "\"$title\":" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -n1)" || true
if [ -z "$geometry" ]; then
  echo "screenshot-windows: no window \"$title\" on the screen; the launcher's output:" >&2
  cat "$work/launcher.log" >&2
  xwininfo -root -tree >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
import -window root -crop "$geometry" +repage "$out"
echo "screenshot-windows: $out ($geometry of the window \"$title\")"
