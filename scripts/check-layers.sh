#!/usr/bin/env bash
# Fails when code outside platform/ talks to the operating system directly: an OS or system-library
# header, or a POSIX call. A Windows back end must only have to add files under platform/.
#
# tests/ and bench/ are not checked: a test has to create the conditions the product must survive
# (a killed child, a forked second writer, a symbolic link out of a folder, a raw socket that hangs
# up), and those are operating-system facts by nature.
#   scripts/check-layers.sh [ROOT]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$here/..}"
cd "$root"

# The fuzz replay driver is test harness too: it reads the corpus folders as a test reads its data.
mapfile -t files < <("$here/list-sources.sh" | grep -vE '^(platform|tests|bench)/|^fuzz/ReplayMain\.cpp$' || true)

headers='sys/|linux/|asm/|net/|netinet/|arpa/|unistd\.h|fcntl\.h|dirent\.h|pthread\.h|semaphore\.h|sched\.h'
headers+='|signal\.h|spawn\.h|poll\.h|netdb\.h|ifaddrs\.h|pwd\.h|grp\.h|dlfcn\.h|termios\.h|syslog\.h|mqueue\.h'
headers+='|libgen\.h|glob\.h|fnmatch\.h|wordexp\.h|strings\.h|langinfo\.h|iconv\.h|time\.h|utime\.h|elf\.h'
headers+='|curl/|gtk/|gdk/|glib|gio/|webkit|cairo|pango|X11/|wayland|sqlite3\.h|alsa/|libudev\.h|xf86drm'
headers+='|windows\.h|winsock|wininet\.h|io\.h|direct\.h|process\.h'
# The standard library's and Boost's own ways to the system count too: files, calendars, sockets,
# shared memory, processes.
headers+='|filesystem>|fstream>|ctime>|boost/asio|boost/interprocess|boost/process|boost/filesystem'
include_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"](${headers})"

calls='localtime|localtime_r|gmtime|gmtime_r|timegm|mktime|tzset|clock_gettime|gettimeofday|nanosleep|usleep'
calls+='|getpid|getppid|getuid|geteuid|fork|vfork|execv|execvp|execve|execl|execlp|waitpid|kill|_exit|posix_spawnp?'
calls+='|setenv|unsetenv|putenv|symlink|readlink|unlink|rmdir|mkdir|mkdtemp|mkstemp|chmod|chown|chdir|getcwd'
calls+='|realpath|stat|lstat|fstat|statvfs|truncate|ftruncate|fsync|fdatasync|flock|fcntl|pipe|pipe2|dup|dup2'
calls+='|opendir|readdir|closedir|socket|connect|bind|listen|accept|send|recv|select|poll|epoll_wait'
calls+='|pthread_create|pthread_join|dlopen|dlsym|popen|pclose|isatty|sysconf|iconv_open|iconv|nl_langinfo'
calls+='|getenv|secure_getenv|system|fopen|freopen|tmpfile|tmpnam|rename|remove|time|ctime|asctime|strftime'
# A free call: not a member (".x(", "->x(") and not a qualified name of ours ("Cls::x("); "::x(" and
# "std::x(" count.
call_re="(^|[^A-Za-z0-9_:.>])(::|std::)?(${calls})[[:space:]]*\\("

status=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  # Calls are looked for without line comments and string literals, so prose and text cannot trip
  # the pattern; includes in the file as it is.
  hits="$( (grep -nE "$include_re" "$f"
    sed -E 's://.*$::; s/"([^"\\]|\\.)*"/""/g' "$f" | grep -nE "$call_re") | sort -t: -k1,1n -u || true)"
  if [ -n "$hits" ]; then
    while IFS= read -r line; do
      echo "$f:$line"
    done <<<"$hits"
    status=1
  fi
done

if [ "$status" -ne 0 ]; then
  echo "check-layers: the lines above reach the operating system outside platform/; add or use a platform/ facility" >&2
fi

# The web launch control is a deliverable of its own: between it and the launcher only the command
# line crosses, so it builds on the platform layer and nothing else of this tree.
control_hits=""
for f in "${files[@]}"; do
  case "$f" in control/*) ;; *) continue ;; esac
  [ -f "$f" ] || continue
  hits="$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$f" | grep -vE '"(control|platform)/' || true)"
  [ -n "$hits" ] && control_hits+="$(sed "s|^|$f:|" <<<"$hits")"$'\n'
done
if [ -n "$control_hits" ]; then
  printf '%s' "$control_hits"
  echo "check-layers: control/ may include only control/ and platform/ headers" >&2
  status=1
fi
# The launcher's folders are layers, one library each; a folder includes only the folders before it
# in this order (info and report are siblings). A back edge fails here before it can tie the
# libraries into a cycle.
launcher_order=(app "info report" components gui patch process workflow script restart program)
declare -A rank=()
for i in "${!launcher_order[@]}"; do
  for folder in ${launcher_order[$i]}; do rank[$folder]=$i; done
done
# The libraries under the launcher: platform/ uses none of them, zpak/ only platform/.
declare -A allowed_roots=([platform]="platform" [zpak]="zpak platform")
layer_hits=""
mapfile -t layered < <("$here/list-sources.sh" | grep -vE '^(tests|bench)/' || true)
for f in "${layered[@]}"; do
  [ -f "$f" ] || continue
  top="${f%%/*}"
  case "$top" in
    launcher)
      rest="${f#launcher/}"
      own="${rest%%/*}"
      if [ -z "${rank[$own]+x}" ]; then
        layer_hits+="$f: the folder launcher/$own has no place in the launcher's layer order"$'\n'
        continue
      fi
      while IFS= read -r line; do
        [ -n "$line" ] || continue
        target="$(sed -E 's|^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"launcher/([^/"]+)/.*|\1|' <<<"$line")"
        if [ "$target" != "$own" ] && { [ -z "${rank[$target]+x}" ] || [ "${rank[$target]}" -ge "${rank[$own]}" ]; }; then
          layer_hits+="$f:$line"$'\n'
        fi
      done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"launcher/' "$f" || true)
      ;;
    platform | zpak)
      pattern="$(tr ' ' '|' <<<"${allowed_roots[$top]}")"
      hits="$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"(launcher|zpak|platform|control|tools)/' "$f" |
        grep -vE "\"($pattern)/" || true)"
      [ -n "$hits" ] && layer_hits+="$(sed "s|^|$f:|" <<<"$hits")"$'\n'
      ;;
  esac
done
if [ -n "$layer_hits" ]; then
  printf '%s' "$layer_hits"
  echo "check-layers: the lines above include a layer above their own (launcher order: app, info/report, components, gui, patch, process, workflow, script, restart, program; zpak/ over platform/)" >&2
  status=1
fi
exit "$status"
