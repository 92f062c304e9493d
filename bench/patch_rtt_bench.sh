#!/usr/bin/env bash
# A patch of 500 files of 20-200 KiB from nginx behind a proxy that adds a 20 ms round trip (10 ms
# each way, 50 MB/s cap), beside curl --parallel --parallel-max 8 fetching the same .dat URLs
# through the same proxy; 3 interleaved runs each, medians.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zpak="${ZPAK:-$root/build/bin/zpak}"
work="$root/build/bench/patch-rtt"
rm -rf "$work" && mkdir -p "$work"
proxy_pid=""
cleanup() {
  [ -n "$proxy_pid" ] && kill "$proxy_pid" 2>/dev/null || true
  "$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work/game" <<'PY'
import os, random, sys
random.seed(23)
root = sys.argv[1]
block = os.urandom(1 << 20)
for i in range(500):
    size = random.randint(20 << 10, 200 << 10)
    path = os.path.join(root, f"D{i % 20:02d}", f"f{i:04d}.bin")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    half = size // 2
    off = (i * 7919) % (len(block) - half)
    with open(path, "wb") as f:
        f.write(block[off:off + half])
        f.write((b"velmora game data %d " % i) * ((size - half) // 20 + 1))
        f.truncate(size)
PY
"$zpak" publish "$work/game" "$work/www" >/dev/null 2>&1
port=$("$root/scripts/nginx-serve.sh" start "$work/www" "$work/nginx")
python3 "$root/bench/delay_proxy.py" "$port" --delay-ms 10 --rate 50000000 > "$work/proxy.port" &
proxy_pid=$!
for _ in $(seq 50); do [ -s "$work/proxy.port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$work/proxy.port")"

( cd "$work/www" && find Datas -type f -name '*.dat' | sort | while read -r f; do
    printf 'url = "%s/%s"\noutput = "/dev/null"\n' "$base" "$f"; done ) > "$work/curl.cfg"

ours=(); eight=(); theirs=()
for run in 1 2 3; do
  rm -rf "$work/client"
  s=$(date +%s.%N); "$zpak" patch "$base" "$work/client" res.pak >/dev/null 2>&1; e=$(date +%s.%N)
  ours+=("$(echo "$e - $s" | bc -l)")
  rm -rf "$work/client"
  s=$(date +%s.%N); "$zpak" patch "$base" "$work/client" res.pak --connections 8 >/dev/null 2>&1; e=$(date +%s.%N)
  eight+=("$(echo "$e - $s" | bc -l)")
  s=$(date +%s.%N); curl -s --parallel --parallel-max 8 -K "$work/curl.cfg" 2>/dev/null; e=$(date +%s.%N)
  theirs+=("$(echo "$e - $s" | bc -l)")
done

python3 - "${ours[*]}" "${eight[*]}" "${theirs[*]}" <<'PY'
import statistics, sys
ours, eight, theirs = (statistics.median(map(float, a.split())) for a in sys.argv[1:4])
print(f"patch of 500 files over a 20 ms round trip: {ours:.2f} s (4 connections), {eight:.2f} s (8) "
      f"vs curl --parallel --parallel-max 8 {theirs:.2f} s, ratio {ours / theirs:.2f} / {eight / theirs:.2f}")
PY
