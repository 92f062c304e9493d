#!/usr/bin/env bash
# What the manifest costs and saves, from nginx on 127.0.0.1, medians of interleaved runs:
#   - signed vs unsigned: a fresh install of 1,000 files of 20-200 KiB with and without a pinned key
#     (time ratio, and the requests nginx answered for each);
#   - full install: the same unsigned install by this zpak and by the zpak of the anchor revision
#     (before manifests and deltas), interleaved;
#   - nothing to do: a rerun over 20,000 files that are up to date, this zpak and the anchor's;
#   - publishing: version 2 of a 1 GiB game with deltas from version 1 (time and peak memory).
# The anchor's zpak is built once from `git archive` of MANIFEST_BENCH_ANCHOR into
# build/bench/anchor-<rev> (ZPAK_ANCHOR names a ready binary instead). MANIFEST_BENCH_RUNS (default 5).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
zpak="$root/build/bin/zpak"
work="$root/build/bench/manifest"
runs="${MANIFEST_BENCH_RUNS:-5}"
anchor_rev="${MANIFEST_BENCH_ANCHOR:-c86e166}"
rm -rf "$work" && mkdir -p "$work"
trap '"$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

anchor="${ZPAK_ANCHOR:-}"
if [ -z "$anchor" ]; then
  anchor_dir="$root/build/bench/anchor-$anchor_rev"
  anchor="$anchor_dir/build/bin/zpak"
  if [ ! -x "$anchor" ]; then
    if git -C "$root" cat-file -e "$anchor_rev^{commit}" 2>/dev/null; then
      rm -rf "$anchor_dir" && mkdir -p "$anchor_dir/src"
      git -C "$root" archive "$anchor_rev" | tar -x -C "$anchor_dir/src"
      launcher=()
      command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
      CCACHE_BASEDIR="$anchor_dir/src" CCACHE_NOHASHDIR=1 cmake -S "$anchor_dir/src" -B "$anchor_dir/build" -G Ninja \
        "${launcher[@]}" >/dev/null
      CCACHE_BASEDIR="$anchor_dir/src" CCACHE_NOHASHDIR=1 cmake --build "$anchor_dir/build" --target zpak_cli >/dev/null
    else
      echo "anchor revision $anchor_rev is not in this clone: the anchor figures are left out" >&2
      anchor=""
    fi
  fi
fi

python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
random.seed(5)
block = os.urandom(1 << 22)
def write(path, size, i):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    half = size // 2
    off = (i * 7919) % (len(block) - half - 1)
    with open(path, "wb") as f:
        f.write(block[off:off + half])
        f.write((b"velmora game data %d " % i) * ((size - half) // 20 + 1))
        f.truncate(size)
for i in range(1000):
    write(os.path.join(work, "game", f"D{i % 20:02d}", f"f{i:04d}.bin"), random.randint(20 << 10, 200 << 10), i)
for i in range(20000):
    write(os.path.join(work, "many", f"D{i % 100:02d}", f"f{i:05d}.bin"), random.randint(200, 6000), i)
PY

"$zpak" keygen "$work/op.key" >/dev/null
"$zpak" publish "$work/game" "$work/www/plain" >/dev/null 2>&1
"$zpak" publish "$work/game" "$work/www/signed" --sign "$work/op.key" >/dev/null 2>&1
"$zpak" publish "$work/many" "$work/www/many" >/dev/null 2>&1
port=$(NGINX_ACCESS_LOG=1 "$root/scripts/nginx-serve.sh" start "$work/www" "$work/nginx")
base="http://127.0.0.1:$port"
log="$work/nginx/access.log"
lines() { wc -l < "$log"; }
now() { date +%s.%N; }

# Signed vs unsigned, and this zpak vs the anchor's, fresh installs interleaved.
plain=(); signed=(); ours=(); theirs=(); plain_requests=0; signed_requests=0
for _ in $(seq "$runs"); do
  rm -rf "$work/c"; sync; from=$(lines)
  s=$(now); "$zpak" patch "$base/plain" "$work/c" res.pak >/dev/null 2>&1; e=$(now)
  plain+=("$(echo "$e - $s" | bc -l)"); plain_requests=$(( $(lines) - from ))
  rm -rf "$work/c"; sync; from=$(lines)
  s=$(now); "$zpak" patch "$base/signed" "$work/c" res.pak --public-key "$work/op.key.pub" >/dev/null 2>&1; e=$(now)
  signed+=("$(echo "$e - $s" | bc -l)"); signed_requests=$(( $(lines) - from ))
  if [ -n "$anchor" ]; then
    rm -rf "$work/c"; sync
    s=$(now); "$zpak" patch "$base/plain" "$work/c" res.pak >/dev/null 2>&1; e=$(now); ours+=("$(echo "$e - $s" | bc -l)")
    rm -rf "$work/c"; sync
    s=$(now); "$anchor" patch "$base/plain" "$work/c" res.pak >/dev/null 2>&1; e=$(now); theirs+=("$(echo "$e - $s" | bc -l)")
  fi
done

# Nothing to do over 20,000 files.
"$zpak" patch "$base/many" "$work/many-client" res.pak >/dev/null 2>&1
idle=(); idle_anchor=()
for _ in $(seq "$runs"); do
  s=$(now); "$zpak" patch "$base/many" "$work/many-client" res.pak >/dev/null 2>&1; e=$(now); idle+=("$(echo "$e - $s" | bc -l)")
  if [ -n "$anchor" ]; then
    s=$(now); "$anchor" patch "$base/many" "$work/many-client" res.pak >/dev/null 2>&1; e=$(now)
    idle_anchor+=("$(echo "$e - $s" | bc -l)")
  fi
done
"$root/scripts/nginx-serve.sh" stop "$work/nginx" >/dev/null 2>&1 || true
rm -rf "$work/www" "$work/c" "$work/many" "$work/many-client"

# Publishing v2 of a 1 GiB game: 300 files of 1-8 MiB and 4 archives of 64 MiB; v2 edits a few
# bytes in a fifth of the files, inserts into the archives, adds and removes some.
python3 - "$work/big" <<'PY'
import os, random, sys
game = sys.argv[1]
random.seed(9)
block = os.urandom(1 << 24)
def content(size, i):
    text = (b"record %d value %d;\n" % (i, i * 31)) * (size // 40 + 1)
    off = (i * 104729) % (len(block) - size // 2 - 1)
    return (block[off:off + size // 2] + text)[:size]
files = {}
for i in range(300):
    files[f"Data/D{i % 10}/f{i:03d}.bin"] = content(random.randint(1 << 20, 8 << 20), i)
for i in range(4):
    files[f"Paks/archive{i}.pak"] = content(64 << 20, 1000 + i)
def dump(folder, tree):
    for name, data in tree.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
dump(game, files)
print(sum(map(len, files.values())), file=open(game + ".size", "w"))
PY
"$zpak" publish "$work/big" "$work/tree" >/dev/null 2>&1
python3 - "$work/big" <<'PY'
import os, random, sys
game = sys.argv[1]
random.seed(10)
names = sorted(os.path.relpath(os.path.join(d, f), game) for d, _, fs in os.walk(game) for f in fs)
for name in names[::5]:
    path = os.path.join(game, name)
    data = bytearray(open(path, "rb").read())
    for _ in range(8):
        at = random.randrange(len(data))
        data[at:at + 4] = os.urandom(4)
    if name.startswith("Paks/"):
        at = len(data) // 3
        data[at:at] = os.urandom(200000)
    open(path, "wb").write(bytes(data))
    st = os.stat(path)
    os.utime(path, (st.st_atime, st.st_mtime + 3600))
for name in names[3::37]:
    os.remove(os.path.join(game, name))
for i in range(10):
    path = os.path.join(game, f"Data/New/n{i}.bin")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, "wb").write(os.urandom(1 << 20))
PY
/usr/bin/time -f "%e %M" -o "$work/publish.time" "$zpak" publish "$work/big" "$work/tree" > "$work/publish.out" 2>&1 \
  || { cat "$work/publish.out" >&2; exit 1; }
gib=$(python3 -c "print(round(int(open('$work/big.size').read()) / (1 << 30), 2))")

median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
mp=$(median "${plain[@]}"); ms=$(median "${signed[@]}")
printf 'signed vs unsigned install of 1,000 files: %.2f s vs %.2f s, ratio %.2f (at most 1.1); requests %d vs %d (at most unsigned + 3)\n' \
  "$ms" "$mp" "$(echo "$ms / $mp" | bc -l)" "$signed_requests" "$plain_requests"
if [ -n "$anchor" ]; then
  mo=$(median "${ours[@]}"); mt=$(median "${theirs[@]}")
  printf 'full install of 1,000 files: %.2f s vs %.2f s by the zpak of %s, ratio %.2f (at most 1.0)\n' \
    "$mo" "$mt" "$anchor_rev" "$(echo "$mo / $mt" | bc -l)"
  mi=$(median "${idle[@]}"); ma=$(median "${idle_anchor[@]}")
  printf 'nothing to do over 20,000 files: %.0f ms vs %.0f ms by the zpak of %s (at most 100 ms)\n' \
    "$(echo "$mi * 1000" | bc -l)" "$(echo "$ma * 1000" | bc -l)" "$anchor_rev"
else
  printf 'nothing to do over 20,000 files: %.0f ms (at most 100 ms)\n' "$(echo "$(median "${idle[@]}") * 1000" | bc -l)"
fi
read -r secs kib < "$work/publish.time"
printf 'publishing v2 of a %s GiB game with deltas from v1: %.1f s, peak memory %d MiB (at most 120 s)\n' \
  "$gib" "$secs" "$((kib / 1024))"
grep -E "delta" "$work/publish.out" | head -3 | sed 's/^/  /'
