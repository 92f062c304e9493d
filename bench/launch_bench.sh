#!/usr/bin/env bash
# The player's whole road with nothing to update and nothing to patch: a launcher of the server's
# version, a game of 20,000 files already up to date, from the exec of VelmoraLauncher (headless) to
# the start of the game client (the moment demo-game opens its record). The waits the self-update
# prescribes for its status texts (1,500 ms "checking", 1,500 ms "current") are measured like the
# rest and subtracted. Anchors measured the same way in the same run: the exec of demo-game alone,
# and `zpak patch` of the same up-to-date folder (exec to exit). Medians of interleaved runs.
# LAUNCH_BENCH_RUNS (default 7) and LAUNCH_BENCH_FILES (default 20000) change the run count and the
# game's size (a small game shows the launcher's own part of the road).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$root/build/bench/launch"
stage="$root/scripts/stage-launch.py"
runs="${LAUNCH_BENCH_RUNS:-7}"
files="${LAUNCH_BENCH_FILES:-20000}"
trap 'python3 "$stage" stop "$work" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

python3 "$stage" start "$work" --files "$files" --launcher 0.12 --server-version 0.12 --patched \
  --game-id velmora-bench --client VelmoraGame --beside-other-games >/dev/null
. "$work/stage.env"
export STAGE_LAUNCHER STAGE_LAUNCHER_DIR STAGE_GAME STAGE_CLIENT STAGE_HANDOFF STAGE_URL

python3 - "$work" "$runs" "$files" <<'PY'
import os, resource, statistics, subprocess, sys, threading, time

work, runs, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
PRESCRIBED_WAITS_MS = 1500 + 1500
fifo = os.path.join(work, "client-start.fifo")
os.mkfifo(fifo)
env = dict(os.environ, VELMORA_UI="headless", VELMORA_DEMO_GAME_RECORD=fifo)
game = os.environ["STAGE_GAME"]
client = os.environ["STAGE_CLIENT"]


def running(prefix):
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe").startswith(prefix):
                return True
        except OSError:
            pass
    return False


def settle():
    # The client goes on reading its pak set (and holds its lock); the next run starts after it.
    deadline = time.monotonic() + 120
    while (running(client) or running(os.environ["STAGE_LAUNCHER_DIR"] + "/")) and time.monotonic() < deadline:
        time.sleep(0.01)


def cpu_ms():
    # CPU time of the waited-for children: less at the mercy of a busy machine than the clock.
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000


def until_client_starts(command, cwd, cpu=None):
    started = {}

    def read():
        with open(fifo, "rb") as f:  # opens once the client opens its record
            started["at"] = time.perf_counter()
            f.read()

    reader = threading.Thread(target=read)
    reader.start()
    c0 = cpu_ms()
    t0 = time.perf_counter()
    p = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    p.wait()
    if cpu is not None:
        cpu.append(cpu_ms() - c0)
    reader.join(60)
    if reader.is_alive():
        with open(fifo, "wb"):
            pass
        reader.join()
        sys.exit(f"the game client did not start: {command[0]}")
    settle()
    return (started["at"] - t0) * 1000


def until_exit(command, cpu):
    c0 = cpu_ms()
    t0 = time.perf_counter()
    subprocess.run(command, env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = (time.perf_counter() - t0) * 1000
    cpu.append(cpu_ms() - c0)
    return elapsed


road, alone, patch, road_cpu, patch_cpu = [], [], [], [], []
for _ in range(runs):
    road.append(until_client_starts([os.environ["STAGE_LAUNCHER"], os.environ["STAGE_HANDOFF"]], work, road_cpu))
    alone.append(until_client_starts([os.environ["STAGE_CLIENT"], "velmora-auth-1"], game))
    patch.append(until_exit([os.path.join(os.path.dirname(os.path.dirname(work)), "bin", "zpak"), "patch",
                             os.environ["STAGE_URL"] + "/live/", game, "velmora.pak"], patch_cpu))
whole = statistics.median(road)
print(f"launch with nothing to update over {files:,} files, exec to game start: {whole - PRESCRIBED_WAITS_MS:.0f} ms "
      f"(measured {whole:.0f} ms minus the {PRESCRIBED_WAITS_MS} ms of prescribed status waits; goal < 500 ms)"
      f" vs demo-game exec alone {statistics.median(alone):.1f} ms, zpak patch of the same folder "
      f"{statistics.median(patch):.0f} ms")
print(f"  CPU time (user + sys): the launcher's whole run {statistics.median(road_cpu):.0f} ms, "
      f"zpak patch {statistics.median(patch_cpu):.0f} ms")
PY
