#!/usr/bin/env bash
# Starts a private nginx on 127.0.0.1 serving a folder, for the demo, the end-to-end tests and the
# benchmarks. Prints the port. Stop it with: nginx-serve.sh stop STATE_FOLDER
#   nginx-serve.sh start ROOT STATE_FOLDER [PORT [RATE]]   (RATE: bytes per second per connection, e.g. 4m)
# With NGINX_ACCESS_LOG=1 every request is logged to STATE_FOLDER/access.log as "URI STATUS BYTES"
# (the body bytes sent), for benchmarks that count what a client fetched.
set -euo pipefail
cmd="$1"
if [ "$cmd" = stop ]; then
  state="$2"
  if [ -f "$state/nginx.pid" ]; then
    kill "$(cat "$state/nginx.pid")" 2>/dev/null || true
    for _ in $(seq 50); do [ -f "$state/nginx.pid" ] || break; sleep 0.1; done
  fi
  exit 0
fi
root="$(cd "$2" && pwd)"
state="$3"
port="${4:-0}"
rate="${5:-0}"
mkdir -p "$state"
state="$(cd "$state" && pwd)"
access="access_log off;"
if [ "${NGINX_ACCESS_LOG:-0}" = 1 ]; then
  access="log_format bytes '\$request_uri \$status \$body_bytes_sent'; access_log $state/access.log bytes;"
fi
if [ "$port" = 0 ]; then
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
fi
cat > "$state/nginx.conf" <<CONF
worker_processes 1;
pid $state/nginx.pid;
error_log $state/error.log warn;
daemon off;
events { worker_connections 256; }
http {
  $access
  sendfile on;
  tcp_nopush on;
  default_type application/octet-stream;
  client_body_temp_path $state/tmp_body;
  proxy_temp_path $state/tmp_proxy;
  fastcgi_temp_path $state/tmp_fastcgi;
  uwsgi_temp_path $state/tmp_uwsgi;
  scgi_temp_path $state/tmp_scgi;
  server {
    listen 127.0.0.1:$port;
    root $root;
    limit_rate $rate;
  }
}
CONF
# Not a daemon: a daemon moves to a session of its own, out of reach of whoever started it (a test
# ends its process group with everything in it). In the background it stays in the caller's group;
# its output goes to the log, so it holds no pipe of the caller's.
nginx -c "$state/nginx.conf" -p "$state" </dev/null >>"$state/error.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "$port"; exit 0; fi
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
kill "$server" 2>/dev/null || true
echo "nginx did not start; see $state/error.log" >&2
exit 1
