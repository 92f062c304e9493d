#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ from small fixtures: a tiny
# game published and packed with the zpak tool of the normal build, the skin's texts, the test
# GameInfo.dat files, and hand-written texts and frames. Then, when the fuzzing build exists, each
# corpus is minimised (libFuzzer -merge=1) into the inputs that add coverage. Run it after a format
# changes and commit the result; the corpora also keep the reproducers of found faults (crash-*),
# which this script leaves alone.
#   fuzz/make-seeds.sh [BUILD_FOLDER]   (default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
corpus="$root/fuzz/corpus"
[ -f "$build/build.ninja" ] || "$root/scripts/build.sh" "$build"
cmake --build "$build" --target zpak_cli fuzz_seed_writer >/dev/null
zpak="$build/bin/zpak"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Seeds are replaced, reproducers kept.
for t in info_list pak codec zip_list repair_list hand_off skin_text terms_text native_host script manifest; do
  mkdir -p "$corpus/$t"
  find "$corpus/$t" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'leak-*' ! -name 'timeout-*' \
    ! -name 'oom-*' -delete
done

# A tiny game: a text, a Korean name, a repeating binary.
game="$work/game"
mkdir -p "$game/Binaries" "$game/KVGame/Localization/KOR"
printf '[Game]\r\nLanguage=KOR\r\n' >"$game/Binaries/VelmoraGame.ini"
python3 - "$game" <<'PY'
import sys
g = sys.argv[1]
open(g + "/KVGame/Localization/KOR/게임문자열.int", "wb").write("안녕하세요\n".encode() * 20)
open(g + "/KVGame/Package.upk", "wb").write(bytes(range(256)) * 4)
open(g + "/readme.txt", "w").write("velmora " * 50)
PY
"$zpak" publish "$game" "$work/www" --lzma '*.upk' >/dev/null 2>&1
for method in none zlib lzma; do
  "$zpak" add "$work/$method.pak" "$game" --method "$method" >/dev/null 2>&1
done

python3 - "$work" "$corpus" "$root" <<'PY'
import glob, io, os, struct, sys, zipfile, json
work, corpus, root = sys.argv[1:4]

def put(target, name, data):
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(corpus, target, name), "wb") as f:
        f.write(data)

# The list and the version record as published, and the list archive.
archive = open(glob.glob(work + "/www/Info/*.zip")[0], "rb").read()
put("zip_list", "published", archive)
with zipfile.ZipFile(io.BytesIO(archive)) as z:
    for n in z.namelist():
        put("info_list", "published-list", z.read(n))
put("info_list", "version-record", open(work + "/www/Version/FileInfoVersion.ver", "rb").read())

# Archives with the entries an extraction must handle or refuse.
def make_zip(entries):
    b = io.BytesIO()
    with zipfile.ZipFile(b, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name)
            info.compress_type = zipfile.ZIP_DEFLATED
            if mode:
                info.create_system = 3
                info.external_attr = mode << 16
            z.writestr(info, data)
    return b.getvalue()
put("zip_list", "folders", make_zip([("_tmp/", b"", 0), ("_tmp/a/b.info", b"FILS", 0)]))
put("zip_list", "climbs-out", make_zip([("ok.info", b"x", 0), ("../../escape.info", b"x", 0)]))
put("zip_list", "link", make_zip([("link", b"../../..", 0o120777)]))
put("zip_list", "stored", (lambda: (lambda b: (zipfile.ZipFile(b, "w", zipfile.ZIP_STORED).writestr("s.info", "plain"), b)[1])(io.BytesIO()))().getvalue())

# Paks in the target's layout: header, table length, table, data.
for pak in glob.glob(work + "/*.pak"):
    d = open(pak, "rb").read()
    table = d[512000:15728640].rstrip(b"\0")
    put("pak", os.path.basename(pak)[:-4], d[:44] + struct.pack("<I", len(table)) + table + d[15728640:])

# Repair lists: names of the target's sample set, comments, blanks, long and odd lines.
put("repair_list", "list",
    "KVGame/CookedPC/Map0/Package000.upk [FilePos : 15728640] [FileSize : 40] [CODE : 14004 : bad] [2026]\r\n"
    "# a comment\r\n\r\n  readme.txt\r\n@pakname x\r\nBinaries\\VelmoraGame.ini\r\nmissing.upk\r\n")
put("repair_list", "korean", "KVGame/Localization/KOR/".encode() + "게임문자열.int".encode("cp949") + b" [x]\r\n")
put("repair_list", "long-line", "readme.txt" + "x" * 5000 + "\nreadme.txt\n")

# Hand-offs, plain and as the URL a page opens.
good = "GameId=velmora|InstallUrl=http://127.0.0.1/install/VelmoraSetup.exe|SiteCode=KR|MemberNo=1001|AuthCode=abc|"
put("hand_off", "good", good)
put("hand_off", "minimal", "GameId=g|InstallUrl=https://a/b|")
put("hand_off", "hidden-key", "GameId=a|InstallUrl=http://x/GameId=b|")
put("hand_off", "url", "velmora-launch:" + "".join(c if c.isalnum() else "%%%02X" % ord(c) for c in good))
put("hand_off", "no-bar", "GameId=g|InstallUrl=http://x")

# The skin's texts.
for f in glob.glob(root + "/resources/csv/*.csv"):
    put("skin_text", os.path.basename(f), open(f, "rb").read())

# Terms of use: a plain text, a page as portals publish it, and broken ones.
put("terms_text", "plain", "\ufeff제1조 (목적)\r\n이 약관은 서비스 이용 조건을 정합니다. a<b")
put("terms_text", "page",
    "<!DOCTYPE html><html><head><title>약관</title><style>p{}</style></head><body><h1>이용약관</h1>"
    "<p>제1조<br>&lt;정의&gt; &amp; &#169; &#xAC00; &nbsp;</p><ul><li>하나</li></ul>"
    "<table><tr><td>a</td><td>b</td></tr></table><pre>a  b\nc</pre><!-- x --></body></html>")
put("terms_text", "broken", "<html><p>앞<a href=\"x>뒤<script>while(1){}<head><p>&#x110000;&#0;&unknown")

# Native messaging: frames of requests, one stream of several, a cut one, an oversize length.
def frame(obj):
    body = obj if isinstance(obj, bytes) else json.dumps(obj).encode()
    return struct.pack("<I", len(body)) + body
put("native_host", "run", frame({"method": "Run", "args": [good]}))
put("native_host", "several",
    frame({"method": "GetInfo", "args": ["version"]}) + frame({"method": "GetSystemInfo", "args": ["OS"]}) +
    frame({"method": "ProcessCheck", "args": ["VELMORA"]}) + frame({"method": "RunExt", "args": ["x"]}))
put("native_host", "bad-json", frame(b'{"method": "Run", "args": ["\\ud800", 1e999, [[[[]]]], {"a": null}]}'))
put("native_host", "cut", frame({"method": "Run", "args": []})[:-3])
put("native_host", "oversize", struct.pack("<I", 0x7fffffff) + b"{}")

# Lua chunks: the test fixtures, a launcher information file, and chunks the bounds must end.
for f in glob.glob(root + "/tests/data/gameinfo/*/GameInfo.dat"):
    put("script", "gameinfo-" + os.path.basename(os.path.dirname(f)), open(f, "rb").read())
put("script", "launcherinfo",
    "li = LauncherScriptObject:GetLauncherInfo()\nli:SetLauncherVersion('0.12')\n"
    "li:SetLauncherServerURL('http://127.0.0.1/launcher/LauncherContents/')\n")
put("script", "functions",
    "function DoApplication() local gi = LauncherScriptObject:GetGameInfo() gi:SetArgument('x') return 1 end\n"
    "function OnProgress(n) return n * 2 end\nLauncherScriptObject:MessageBox(string.format('%d', 7))\n")
put("script", "endless", "while true do end")
put("script", "greedy", "local t = {} for i = 1, 1e9 do t[i] = string.rep('x', i) end")
PY

"$build/fuzz/fuzz_seed_writer" "$corpus"

# Minimise with the fuzzing build when there is one (bench/fuzz.sh makes it).
fuzzbin="$root/build-fuzz/fuzz"
if [ -x "$fuzzbin/fuzz_info_list" ]; then
  for t in info_list pak codec zip_list repair_list hand_off skin_text terms_text native_host script manifest; do
    mkdir -p "$work/min/$t"
    nice -n 5 "$fuzzbin/fuzz_$t" -merge=1 -rss_limit_mb=2048 -timeout=10 "$work/min/$t" "$corpus/$t" \
      >/dev/null 2>&1 || true
    if [ -n "$(ls -A "$work/min/$t")" ]; then
      find "$corpus/$t" -maxdepth 1 -type f ! -name 'crash-*' ! -name 'leak-*' ! -name 'timeout-*' \
        ! -name 'oom-*' -delete
      cp "$work/min/$t"/* "$corpus/$t/"
    fi
  done
fi
du -sh "$corpus"
