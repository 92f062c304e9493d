#!/usr/bin/env bash
# Fails, naming them, when processes this checkout's tests started still run: a program of its build
# folders (build/, build-asan/, build-win/, also under Wine, whose command line names it as Z:\...),
# or any program started by one of its tests wherever it lies (a launcher copied to a temporary
# folder, nginx serving one, a browser): ctest gives every test VELMORA_SOURCE_DIR=<this checkout>,
# and what a test starts inherits it. Runs of other checkouts on the machine do not count.
#   check-leftovers.sh [--kill]   --kill: end them (SIGTERM, then SIGKILL) and still fail naming them
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 - "$root" "${1:-}" <<'PYTHON'
import os
import signal
import sys
import time

root, option = sys.argv[1], sys.argv[2]
folders = [os.path.join(root, name) + "/" for name in ("build", "build-asan", "build-win")]
# Wine's drive Z: is the root; a Windows program's command line names its folder so.
windows_folders = ["z:" + folder.replace("/", "\\").lower() for folder in folders]
mark = b"VELMORA_SOURCE_DIR=" + root.encode()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:  # gone meanwhile, or not ours to read
        return None


# This script and whatever started it are no leftovers, whatever their environment holds.
ancestors = set()
pid = os.getpid()
while pid > 1 and pid not in ancestors:
    ancestors.add(pid)
    stat = read(f"/proc/{pid}/stat")
    if not stat:
        break
    pid = int(stat.rsplit(b")", 1)[1].split()[1])


def leftovers():
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in ancestors:
            continue
        try:
            exe = os.readlink(f"/proc/{name}/exe")
        except OSError:  # gone, a zombie or a kernel thread: nothing that still runs
            continue
        words = (read(f"/proc/{name}/cmdline") or b"").split(b"\0")
        starts = [exe] + [w.decode(errors="replace") for w in words[:2]]
        ours = any(s.startswith(folder) for s in starts for folder in folders)
        ours = ours or any(s.lower().startswith(folder) for s in starts for folder in windows_folders)
        ours = ours or mark in (read(f"/proc/{name}/environ") or b"").split(b"\0")
        if ours:
            found[int(name)] = b" ".join(words).decode(errors="replace").strip()[:300]
    return found


# A process ending at this moment (a test's group being ended) is given a few seconds.
deadline = time.monotonic() + 3
while (found := leftovers()) and time.monotonic() < deadline:
    time.sleep(0.2)
if not found:
    sys.exit(0)
print(f"check-leftovers: processes started by the tests of {root} still run:", file=sys.stderr)
for pid, line in sorted(found.items()):
    print(f"  {pid} {line}", file=sys.stderr)
if option == "--kill":
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in found:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        time.sleep(1)
sys.exit(1)
PYTHON
