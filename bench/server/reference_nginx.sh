# Sourced by the server benchmarks: their common set-up (the tools they need, the server's build,
# a work folder cleaned up on exit), the cores they pin to, and the reference they measure against,
# nginx answering static replies of the sizes the server's replies have.
# Settings (environment): SERVER_CPUS for the server under test and for nginx (0,1), LOAD_CPUS for
# the load (2,3); on a machine of fewer than 4 cores all of them, for both.

# nginx lives in /usr/sbin, which a normal user's PATH on Debian leaves out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin

if [ "$(nproc)" -ge 4 ]; then
  server_cpus=${SERVER_CPUS:-0,1}; load_cpus=${LOAD_CPUS:-2,3}
else
  server_cpus=${SERVER_CPUS:-0-$(($(nproc) - 1))}; load_cpus=${LOAD_CPUS:-$server_cpus}
fi

bench_name=$(basename "$0")

# need_tools TOOL...: stops the bench, naming the first one missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$bench_name: $tool is missing (bash scripts/setup installs it)" >&2; exit 1; }
  done
}

# server_binaries BUILD: sets bin, the folder of gravanta-server and gravanta-server-seed: SERVER_BIN_DIR
# when given, else a Release build of the server alone in BUILD/server-alone (the tree's own build
# directory keeps its type).
server_binaries() {
  if [ -n "${SERVER_BIN_DIR:-}" ]; then
    bin=$SERVER_BIN_DIR
    return
  fi
  cmake -S "$top/server" -B "$1/server-alone" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$1/server-alone" --target gravanta-server gravanta-server-seed -j "$(nproc)" >/dev/null
  bin=$1/server-alone
}

# bench_work PARENT: sets work, a new folder in PARENT; on exit every pid in `pids` is stopped and
# the folder removed.
bench_work() {
  work=$(mktemp -d "$1/gv-${bench_name%.sh}-bench-XXXXXX")
  pids=()
  trap bench_cleanup EXIT
}
bench_cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# static_reply PATH BODY: an nginx location answering PATH with as many bytes as BODY has.
static_reply() {
  printf "    location = %s { return 200 '%s'; }\n" "$1" "$(printf '%*s' "${#2}" '' | tr ' ' x)"
}

# start_reference_nginx DIR LOCATIONS: nginx with two workers on the server's cores, answering the
# given locations (static_reply lines) from DIR; returns once it answers. Sets nginx_port and
# nginx_pid, and adds the pid to the caller's `pids` for its clean-up.
start_reference_nginx() {
  local dir=$1 locations=$2
  nginx_port=$(free_port)
  mkdir -p "$dir"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 1000000;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$nginx_port;
$locations
  }
}
CONF
  taskset -c "$server_cpus" nginx -p "$dir" -c "$dir/nginx.conf" &
  nginx_pid=$!
  pids+=("$nginx_pid")
  # Any answer will do, a 404 too: it is listening.
  for _ in $(seq 1 200); do
    curl -s -o /dev/null "http://127.0.0.1:$nginx_port/" && return 0
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "nginx did not start; its log:" >&2
  cat "$dir/error.log" >&2 2>/dev/null
  return 1
}
