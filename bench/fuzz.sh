#!/usr/bin/env bash
# Runs every fuzz target for SECONDS (default 60) each, one after the other, and prints per target
# the executions, the coverage (libFuzzer's edges "cov" and features "ft"), the corpus size and the
# findings. Builds the fuzzing build (clang + libFuzzer, build-fuzz/) when needed. Each run starts
# from the committed corpus (fuzz/corpus/<target> and fuzz/found/<target>) and grows a copy of it in build-fuzz/corpus/;
# findings go to build-fuzz/findings/<target>/ and the full logs to build-fuzz/logs/.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
"$root/scripts/install-deps.sh"

build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVELMORA_FUZZ=ON >/dev/null
fi
nice -n 10 cmake --build "$build" --target fuzz_all >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(info_list pak codec zip_list repair_list hand_off skin_text native_host script)
fi
# The targets that write files (paks, archives, lists) run many times faster in memory: their private
# folders go below /dev/shm when the machine has it.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
# The limits a finding must break: 2 GiB of memory, 10 s for one input. Fork mode (one job at a time)
# keeps a target running for the whole time after a finding; each finding is kept as a file.
options=(-rss_limit_mb=2048 -timeout=10 -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
  -print_final_stats=1 -close_fd_mask=1)

printf '%-12s %12s %8s %8s %8s %9s  %s\n' target executions cov ft corpus "KB" findings
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  findings="$build/findings/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  nice -n 5 "$build/fuzz/fuzz_$t" "${options[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$t" $([ -d "$root/fuzz/found/$t" ] && echo "$root/fuzz/found/$t") \
    >"$log" 2>&1 || true
  # The last status line: "#N: cov: C ft: F corp: ..." in fork mode, "#N DONE cov: ..." without.
  last="$(grep -E '^#[0-9]+' "$log" | tail -1 || true)"
  executions="$(sed -nE 's/^#([0-9]+).*/\1/p' <<<"$last")"
  cov="$(sed -nE 's/.* cov: ([0-9]+).*/\1/p' <<<"$last")"
  ft="$(sed -nE 's/.* ft: ([0-9]+).*/\1/p' <<<"$last")"
  files="$(find "$corpus" -type f | wc -l)"
  kb="$(du -sk "$corpus" | cut -f1)"
  counts="$(sed -nE 's|.* oom/timeout/crash: ([0-9]+/[0-9]+/[0-9]+).*|\1|p' <<<"$last")"
  # (slow-unit-* files are no findings: inputs that took long once, often only a busy machine.)
  found="$(find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) |
    wc -l)"
  printf '%-12s %12s %8s %8s %8s %9s  %s\n' "$t" "${executions:-?}" "${cov:-?}" "${ft:-?}" "$files" "$kb" \
    "$found${counts:+ (oom/timeout/crash $counts)}$( [ "$found" -gt 0 ] && echo " in $findings" || true)"
done
