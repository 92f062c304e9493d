#!/bin/sh
# Runs a Windows window test program under Wine on a private Xvfb (-a: a free display number).
#   run-on-xvfb.sh PROGRAM.exe [ARGUMENTS...]
# Wine keeps a prefix's desktop for a few seconds after its last window. One that an earlier program
# started without a display (a run that fell back to headless) refuses every window meanwhile, so a
# run that found no desktop is tried again once that desktop has had time to go.
for program in xvfb-run:xvfb wine:wine; do
  command -v "${program%%:*}" >/dev/null || {
    echo "${program%%:*} is not installed: apt-get install ${program#*:} (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
attempt=1
while :; do
  output="$(xvfb-run -a -s "-screen 0 1024x768x24" wine "$@" 2>&1 </dev/null)"
  status=$?
  case "$output" in
  *"no window ("*)
    if [ "$attempt" -lt 3 ]; then
      attempt=$((attempt + 1))
      sleep 5
      continue
    fi
    ;;
  esac
  break
done
printf '%s\n' "$output"
exit "$status"
