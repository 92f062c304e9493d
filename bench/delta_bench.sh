#!/usr/bin/env bash
# Bytes and time of an update: a game of a few thousand files (text-like tables and scripts,
# code-like binaries, large archives) in three versions, published into one tree with deltas and
# served by nginx on 127.0.0.1. A player on version 1 updates to version 2, and one who skipped a
# version to version 3. Beside each figure its anchors from the same run:
#   - the lower bound: `zstd -19 --long --patch-from` of every changed file against its old content;
#   - casync: `casync make` of every version into one store, `casync extract --seed` with version 1,
#     its chunk bytes counted by the same nginx;
#   - today's whole-file bytes: the same update with the manifest taken away.
# Then the time of the 1 -> 2 update over the delay proxy (20 ms round trip, 50 Mbit/s) beside
# casync's on the same link (medians of interleaved runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zpak="$root/build/bin/zpak"
work="$root/build/bench/delta"
for tool in casync zstd; do
  if ! command -v "$tool" >/dev/null; then
    export DEBIAN_FRONTEND=noninteractive
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
  fi
done
rm -rf "$work" && mkdir -p "$work"
cleanup() {
  [ -n "${proxy:-}" ] && kill "$proxy" 2>/dev/null || true
  "$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# The game and its two later versions.
python3 - "$work" <<'PY'
import os, random, shutil, sys
work = sys.argv[1]
random.seed(28)
words = [b"monster", b"level", b"drop_rate", b"=", b"0.25", b"quest", b"item_", b"gold", b"{", b"}",
         b"name", b"\"sword\"", b"npc", b"dialog", b"\n", b"if", b"then", b"end", b"local", b"return"]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += random.choice(words) + b" "
    return bytes(out[:n])
def code(n):
    # Machine code is repetitive at a small scale: opcodes, addresses that differ by little.
    out = bytearray()
    while len(out) < n:
        base = random.getrandbits(32)
        for _ in range(64):
            out += bytes([0x48, 0x8b, random.choice([0x45, 0x4d, 0x55])]) + (base + random.randrange(256)).to_bytes(4, "little")
    return bytes(out[:n])
def write(folder, files):
    shutil.rmtree(folder, ignore_errors=True)
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
v1 = {}
for i in range(2400):
    v1[f"Data/Tables/t{i:04d}.txt"] = text(int(2 ** random.uniform(10, 16)))
for i in range(300):
    v1[f"Binaries/m{i:03d}.dll"] = code(int(2 ** random.uniform(15, 19)))
for i in range(3):
    v1[f"Paks/archive{i}.pak"] = os.urandom(24 << 20)
def next_version(old, seed):
    random.seed(seed)
    new = dict(old)
    names = sorted(new)
    for name in random.sample([n for n in names if n.endswith(".txt")], 120):
        d = bytearray(new[name]); at = random.randrange(len(d)); d[at:at] = text(40); new[name] = bytes(d)
    for name in random.sample([n for n in names if n.endswith(".dll")], 15):
        d = bytearray(new[name])
        for _ in range(20):
            at = random.randrange(len(d) - 8); d[at:at + 7] = code(7)
        new[name] = bytes(d)
    for name in [n for n in names if n.endswith(".pak")]:
        d = bytearray(new[name]); at = random.randrange(len(d)); d[at:at] = os.urandom(64 << 10); new[name] = bytes(d)
    for name in random.sample([n for n in names if n.endswith(".txt")], 20):
        del new[name]
    for i in range(20):
        new[f"Data/New/s{seed}_{i:02d}.txt"] = text(5000)
    return new
v2 = next_version(v1, 2)
v3 = next_version(v2, 3)
for n, files in (("v1", v1), ("v2", v2), ("v3", v3)):
    write(os.path.join(work, n), files)
PY

# One tree, published three times; the state after each publish is what a player meets.
snapshot() { cp -a "$work/tree" "$work/www/$1"; }
mkdir -p "$work/www"
for v in v1 v2 v3; do
  rm -rf "$work/game" && cp -a "$work/$v" "$work/game"
  "$zpak" publish "$work/game" "$work/tree" >/dev/null 2>&1
  snapshot "$v"
done
for v in v2 v3; do
  cp -a "$work/www/$v" "$work/www/$v-whole"
  rm -f "$work/www/$v-whole"/Info/Manifest_*.vmf
done
# casync: every version into one store; an index per version.
mkdir -p "$work/www/casync"
for v in v1 v2 v3; do
  casync make --store="$work/www/casync/store" "$work/www/casync/$v.caidx" "$work/$v" >/dev/null
done

port=$(NGINX_ACCESS_LOG=1 "$root/scripts/nginx-serve.sh" start "$work/www" "$work/nginx")
base="http://127.0.0.1:$port"
log="$work/nginx/access.log"
served() { awk -v from="$1" 'NR > from { sum += $3 } END { print sum + 0 }' "$log"; }
lines() { wc -l <"$log"; }

"$zpak" patch "$base/v1" "$work/player-v1" res.pak >/dev/null 2>&1

# The lower bound: zstd's own delta of each changed file against its old content.
lower_bound() {
  python3 - "$work/v1" "$work/$1" <<'PY'
import os, subprocess, sys
old_root, new_root = sys.argv[1], sys.argv[2]
total = 0
for folder, _, files in os.walk(new_root):
    for f in files:
        new = os.path.join(folder, f)
        old = os.path.join(old_root, os.path.relpath(new, new_root))
        with open(new, "rb") as a:
            data = a.read()
        if os.path.exists(old):
            with open(old, "rb") as b:
                if b.read() == data:
                    continue
            out = subprocess.run(["zstd", "-19", "--long=31", "-q", "-c", "--patch-from", old, new],
                                 check=True, capture_output=True).stdout
        else:
            out = subprocess.run(["zstd", "-19", "-q", "-c", new], check=True, capture_output=True).stdout
        total += len(out)
print(total)
PY
}

files=$(find "$work/v1" -type f | wc -l)
printf '%-24s %12s %12s %12s %12s %12s %12s\n' "update (${files} files)" "zpak data" "lower bound" "zpak lists" "per file" "casync" "whole files"
for v in v2 v3; do
  rm -rf "$work/p" && cp -a "$work/player-v1" "$work/p"
  from=$(lines); "$zpak" patch "$base/$v" "$work/p" res.pak >/dev/null 2>&1; ours=$(served "$from")
  meta=$(awk -v from="$from" 'NR > from && ($1 ~ /^\/[^ ]*\/(Info|Version)\//) { sum += $3 } END { print sum + 0 }' "$log")
  rm -rf "$work/p" && cp -a "$work/player-v1" "$work/p"
  from=$(lines); "$zpak" patch "$base/$v-whole" "$work/p" res.pak >/dev/null 2>&1; whole=$(served "$from")
  rm -rf "$work/cx"
  from=$(lines)
  casync extract --store="$base/casync/store" --seed="$work/v1" "$base/casync/$v.caidx" "$work/cx" >/dev/null 2>&1
  theirs=$(served "$from")
  bound=$(lower_bound "$v")
  data=$((ours - meta))
  printf '%-24s %12s %12s %12s %12s %12s %12s\n' "v1 -> $v" "$data" "$bound" "$meta" \
    "$(echo "scale=1; $meta / $files" | bc -l)" "$theirs" "$whole"
  echo "  zpak data / lower bound: $(echo "scale=2; $data / $bound" | bc -l) (at most 1.5);" \
    "version record, list and manifest: $(echo "scale=1; $meta / $files" | bc -l) bytes per file (at most 64)"
done

# Time over a distant link: the v1 -> v2 update beside casync's, interleaved, medians.
python3 "$root/bench/delay_proxy.py" "$port" --delay-ms 10 --rate 6250000 >"$work/proxy.port" &
proxy=$!
for _ in $(seq 50); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
far="http://127.0.0.1:$(cat "$work/proxy.port")"
ours=(); theirs=()
for run in 1 2 3; do
  rm -rf "$work/p" && cp -a "$work/player-v1" "$work/p"
  s=$(date +%s.%N); "$zpak" patch "$far/v2" "$work/p" res.pak >/dev/null 2>&1; e=$(date +%s.%N)
  ours+=("$(echo "$e - $s" | bc -l)")
  rm -rf "$work/cx"
  s=$(date +%s.%N)
  casync extract --store="$far/casync/store" --seed="$work/v1" "$far/casync/v2.caidx" "$work/cx" >/dev/null 2>&1
  e=$(date +%s.%N); theirs+=("$(echo "$e - $s" | bc -l)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
mo=$(median "${ours[@]}"); mt=$(median "${theirs[@]}")
printf 'v1 -> v2 over 20 ms / 50 Mbit/s: zpak %.2f s, casync %.2f s, ratio %.2f (at most 0.5)\n' "$mo" "$mt" \
  "$(echo "$mo / $mt" | bc -l)"
