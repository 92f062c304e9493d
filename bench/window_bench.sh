#!/usr/bin/env bash
# The drawn launcher window against a plain GTK 3 window (one image, one Korean label), measured the
# same way in the same run on a private X server: from exec to the first drawn frame, then the
# memory once idle as proportional set size and private dirty memory (/proc/PID/smaps_rollup, summed
# over the program and the processes it started, so the notice page's web processes count). The
# launcher runs with the game up to date, once without and once with its notice page. Medians of
# interleaved runs; WINDOW_BENCH_RUNS (default 5) sets their count.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/bench/window"
stage="$root/scripts/stage-launch.py"
runs="${WINDOW_BENCH_RUNS:-5}"
trap 'python3 "$stage" stop "$work/plain" >/dev/null 2>&1 || true; python3 "$stage" stop "$work/notice" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
rm -rf "$work"
mkdir -p "$work"
common=(--files 200 --launcher 0.12 --server-version 0.12 --patched --client VelmoraGame --beside-other-games)
python3 "$stage" start "$work/plain" "${common[@]}" --game-id velmora-window-bench >"$work/plain.env"
python3 "$stage" start "$work/notice" "${common[@]}" --game-id velmora-window-bench-notice --notice >"$work/notice.env"

python3 - "$work" "$runs" "$root" <<'PY'
import os, signal, statistics, subprocess, sys, time

work, runs, root = sys.argv[1], int(sys.argv[2]), sys.argv[3]
IDLE_SECONDS = {"plain": 1.5, "launcher": 5.0, "notice": 5.0}


def setup(name):
    values = {}
    with open(f"{work}/{name}.env") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            values[key] = value
    return values


def start_x():
    read, write = os.pipe()
    x = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                         pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        number += chunk
    os.close(read)
    return x, ":" + number.decode().strip()


def tree(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def memory_kib(pid):
    pss = dirty = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Private_Dirty:"):
                        dirty += int(line.split()[1])
        except OSError:
            pass
    return pss, dirty


def measure(kind, command, env):
    t0 = time.perf_counter()
    p = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    first = None
    for line in p.stderr:
        if line.startswith(b"ui: first frame"):
            first = (time.perf_counter() - t0) * 1000
            break
    if first is None:
        sys.exit(f"{kind}: no frame was drawn")
    time.sleep(IDLE_SECONDS[kind])
    pss, dirty = memory_kib(p.pid)
    p.send_signal(signal.SIGTERM)
    try:
        p.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
    return first, pss / 1024, dirty / 1024


x, display = start_x()
try:
    base = dict(os.environ, DISPLAY=display, VELMORA_UI="gtk", VELMORA_UI_TRACE="1")
    commands = {"plain": ([os.path.join(root, "build", "bin", "plain-gtk-window"),
                           os.path.join(root, "resources", "bitmap", "101.png")], base)}
    for kind, name in (("launcher", "plain"), ("notice", "notice")):
        s = setup(name)
        env = dict(base, VELMORA_REGISTRY_DIR=s["VELMORA_REGISTRY_DIR"],
                   VELMORA_LAUNCHER_SERVER=s["VELMORA_LAUNCHER_SERVER"],
                   VELMORA_DEMO_GAME_RECORD=os.path.join(work, name + ".record"))
        commands[kind] = ([s["STAGE_LAUNCHER"], s["STAGE_HANDOFF"]], env)
    results = {kind: [] for kind in commands}
    for _ in range(runs):
        for kind in ("plain", "launcher", "notice"):
            results[kind].append(measure(kind, *commands[kind]))
finally:
    x.terminate()
    x.wait()


def med(kind, i):
    return statistics.median(r[i] for r in results[kind])


plain_frame, plain_pss, plain_dirty = med("plain", 0), med("plain", 1), med("plain", 2)
print(f"window, exec to first frame: launcher {med('launcher', 0):.0f} ms vs plain GTK window {plain_frame:.0f} ms "
      f"-> {med('launcher', 0) / plain_frame:.2f}x (goal 1.5x); with the notice page {med('notice', 0):.0f} ms")
print(f"  idle memory: launcher PSS {med('launcher', 1):.1f} MiB, private dirty {med('launcher', 2):.1f} MiB vs plain "
      f"{plain_pss:.1f} / {plain_dirty:.1f} MiB -> PSS {med('launcher', 1) / plain_pss:.2f}x (goal 1.3x); "
      f"with the notice page PSS {med('notice', 1):.1f} MiB, private dirty {med('notice', 2):.1f} MiB "
      f"(its web processes included)")
PY
