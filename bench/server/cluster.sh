#!/usr/bin/env bash
# Benchmark of the cluster store: getscore, durable new bests and getleaderboard through nginx
# (TLS, the sample configuration of server/deploy) for 1, 2 and 4 instances on the same PostgreSQL
# and Redis, beside the embedded SQLite store on one instance behind the same proxy, in one run.
# wrk from a second process on loopback; prints req/s and p99 per case, its ratio to one cluster
# instance and to the embedded store, then the figures: 4 instances / embedded for each method.
# Settings (environment): DURATION seconds per load (10), CONNECTIONS (64), PLAYERS seeded (10000),
# GRAVANTA_BUILD build directory (build), SERVER_BIN_DIR to use already built binaries, JOBS for
# the build (4), PG_CONNECTIONS per instance (8).
# Cores: instance i (and the embedded store as instance 0) on cores 2i and 2i+1, so that each
# configuration has two cores per instance; with 15 or more, PostgreSQL on 8-9, Redis on 10, nginx
# on 11-12, wrk on 13-14; with 12 to 14, PostgreSQL and Redis on 8-9, nginx on 10, wrk on the rest.
# With fewer than 12 the comparison would measure the sharing of cores, not the stores: it says so
# and skips.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
players=${PLAYERS:-10000}
build=${GRAVANTA_BUILD:-$top/build}
cores=$(nproc)
if [ "$cores" -lt 12 ]; then
  echo "cluster.sh: skipped: the comparison needs at least 12 cores (two for each of four instances," \
       "PostgreSQL and Redis, nginx and wrk on cores of their own); this machine has $cores"
  exit 0
fi

# nginx lives in /usr/sbin, which a normal user's PATH on Debian leaves out.
PATH=$PATH:/usr/local/sbin:/usr/sbin:/sbin
for tool in wrk nginx taskset openssl psql; do
  command -v "$tool" >/dev/null || { echo "cluster.sh: $tool is missing (bash scripts/setup installs it)" >&2; exit 1; }
done
if [ -n "${SERVER_BIN_DIR:-}" ]; then
  bin=$SERVER_BIN_DIR
else
  cmake -S "$top/server" -B "$build/server-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build/server-bench" --target gravanta-server gravanta-server-seed -j "${JOBS:-4}" >/dev/null
  bin=$build/server-bench
fi

inst_cpus=("0,1" "2,3" "4,5" "6,7")
if [ "$cores" -ge 15 ]; then
  pg_cpus="8,9"; redis_cpus="10"; proxy_cpus="11,12"; load_cpus="13,14"; load_threads=2
else
  pg_cpus="8,9"; redis_cpus="8,9"; proxy_cpus="10"; load_cpus="11-$((cores - 1))"; load_threads=$((cores - 11))
fi

work=$(mktemp -d /tmp/gv-cluster-bench-XXXXXX)
cluster_pid=
nginx_dirs=()
cleanup() {
  for d in "${nginx_dirs[@]}"; do [ -f "$d/nginx.pid" ] && kill -QUIT "$(cat "$d/nginx.pid")" 2>/dev/null || true; done
  [ -n "${embedded_pid:-}" ] && kill "$embedded_pid" 2>/dev/null || true
  [ -n "$cluster_pid" ] && kill -TERM "$cluster_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

lifted=(--guest-reports-burst 1000000 --guest-reports-per-second 1000000 --guest-new-per-hour 1000000 --io-threads 2
        --guest-new-total-per-minute 1000000 --account-reports-burst 1000000 --account-reports-per-second 1000000
        --pg-connections "${PG_CONNECTIONS:-8}")

# The cluster: PostgreSQL, Redis and four instances (no proxy of its own: the bench makes one per case).
GRAVANTA_SERVER_BIN=$bin/gravanta-server "$top/scripts/run-cluster" --instances 4 --no-proxy -- "${lifted[@]}" \
  >"$work/cluster.out" 2>"$work/cluster.err" &
cluster_pid=$!
for _ in $(seq 1 600); do grep -q '^ready$' "$work/cluster.out" 2>/dev/null && break; sleep 0.05; done
grep -q '^ready$' "$work/cluster.out" || { cat "$work/cluster.err" >&2; exit 1; }
conninfo=$(sed -n 's/^postgres //p' "$work/cluster.out")
redis_pid=$(awk '/^redis / { print $3 }' "$work/cluster.out")
mapfile -t inst_ports < <(awk '/^instance / { split($3, a, ":"); print a[2] }' "$work/cluster.out")
mapfile -t inst_pids < <(awk '/^instance / { print $4 }' "$work/cluster.out")
for i in 0 1 2 3; do taskset -a -pc "${inst_cpus[$i]}" "${inst_pids[$i]}" >/dev/null; done
taskset -a -pc "$redis_cpus" "$redis_pid" >/dev/null
# The postmaster and its backends (later ones inherit the postmaster's cores).
pg_pid=$(awk '/^postgres-pid / { print $2 }' "$work/cluster.out")
for p in "$pg_pid" $(pgrep -P "$pg_pid" || true); do taskset -a -pc "$pg_cpus" "$p" >/dev/null 2>&1 || true; done

# Seed PLAYERS guests straight into PostgreSQL, then have the ranks rebuilt from it.
psql "$conninfo" -q -c "INSERT INTO scores (game_id, player, score, reached_seq, os, updated_at)
  SELECT 1, 'guest' || lpad(i::text, 6, '0') || 'a0g0m0s0', (i * 7919) % 1000003, nextval('reach_seq'), 6, 0
  FROM generate_series(0, $players - 1) AS i" >/dev/null
redis_port=$(awk '/^redis / { split($2, a, ":"); print a[2] }' "$work/cluster.out")
REDISCLI_AUTH=$(cat "$(awk '/^redis-password-file / { print $2 }' "$work/cluster.out")") \
  redis-cli -p "$redis_port" DEL gv:built >/dev/null
proxy_secret=$(cat "$(awk '/^proxy-secret-file / { print $2 }' "$work/cluster.out")")
curl -s "http://127.0.0.1:${inst_ports[0]}/zul.php" -d "method=getleaderboard&game_id=1" >/dev/null

# The embedded store on one instance, seeded alike.
"$bin/gravanta-server-seed" --db "$work/embedded.db" --players "$players" >/dev/null
taskset -c "${inst_cpus[0]}" "$bin/gravanta-server" --listen 127.0.0.1:0 --db "$work/embedded.db" --trust-proxy 127.0.0.1 \
  "${lifted[@]}" >"$work/embedded.out" 2>"$work/embedded.log" &
embedded_pid=$!
for _ in $(seq 1 300); do grep -q '^listening on' "$work/embedded.out" 2>/dev/null && break; sleep 0.05; done
embedded_port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/embedded.out")

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 2 -subj /CN=localhost -addext "subjectAltName=IP:127.0.0.1" >/dev/null 2>&1
next_port=$(( (RANDOM % 1000) + 14000 ))
# proxy NAME PORTS... -> sets proxy_url
proxy() {
  local name=$1; shift
  local dir=$work/nginx-$name upstream="" port=$next_port
  next_port=$((next_port + 1))
  for p in "$@"; do upstream+="server 127.0.0.1:$p max_fails=0; "; done
  mkdir -p "$dir"
  sed -e "s|@RUNDIR@|$dir|g" -e "s|@LISTEN@|127.0.0.1:$port|g" -e "s|@SERVER_NAME@|localhost|g" \
      -e "s|@CERT@|$work/cert.pem|g" -e "s|@KEY@|$work/key.pem|g" -e "s|@UPSTREAM@|$upstream|g" \
      -e "s|@PROXY_SECRET@|$proxy_secret|g" \
      -e "s|worker_processes auto;|worker_processes 2;|" -e "s|limit_conn per_client 32;|limit_conn per_client 4096;|" \
      "$top/server/deploy/nginx.conf" >"$dir/nginx.conf"
  taskset -c "$proxy_cpus" nginx -p "$dir" -c "$dir/nginx.conf" -g 'daemon on;'
  nginx_dirs+=("$dir")
  proxy_url="https://127.0.0.1:$port/zul.php"
  for _ in $(seq 1 100); do curl -sk "$proxy_url" -d "method=getleaderboard&game_id=1" >/dev/null && break; sleep 0.05; done
}

to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) ; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }
# load SCRIPT URL -> sets rps, p99, errors
load() {
  local out
  out=$(PLAYERS=$players taskset -c "$load_cpus" wrk -t"$load_threads" -c"$connections" -d"$duration"s --latency \
        -s "$here/$1" "$2")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  errors=$(awk '/Non-2xx/ { printf "non-2xx %s ", $NF } /Socket errors/ { printf "%s ", $0 }' <<<"$out")
  errors=${errors:-none}
}

echo "cluster benchmark on a machine of $cores cores, ${duration}s per load, $players players, wrk ($load_threads" \
     "threads, $connections connections) on cpus $load_cpus, nginx (TLS, 2 workers) on $proxy_cpus, PostgreSQL on" \
     "$pg_cpus, Redis on $redis_cpus"
echo "  embedded, 1 instance: cpus ${inst_cpus[0]} (SQLite, ranks and limits in its memory)"
echo "  cluster, 1 instance: cpus ${inst_cpus[0]}; 2 instances: ${inst_cpus[*]:0:2}; 4 instances: ${inst_cpus[*]}"
proxy embedded "$embedded_port"; url_embedded=$proxy_url
proxy one "${inst_ports[0]}"; url_1=$proxy_url
proxy two "${inst_ports[0]}" "${inst_ports[1]}"; url_2=$proxy_url
proxy four "${inst_ports[@]}"; url_4=$proxy_url

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
printf '\n%-15s %-22s %10s %9s %10s %10s  %s\n' method store "r/s" "p99 ms" "x 1 inst." "x embedded" "errors"
declare -A figure=() p99s=()
for m in getscore sendscore getleaderboard; do
  declare -A r=()
  for c in embedded 1 2 4; do
    u=url_$c
    load "$m.lua" "${!u}" >/dev/null
    r[$c]=$rps
    p99s[$m,$c]=$p99
    label=$([ "$c" = embedded ] && echo "embedded, 1 instance" || echo "cluster, $c instance(s)")
    vs_one=$([ "$c" = embedded ] && echo "-" || ratio "$rps" "${r[1]}")
    vs_embedded=$([ "$c" = embedded ] && echo "-" || ratio "$rps" "${r[embedded]}")
    printf '%-15s %-22s %10.0f %9.3f %10s %10s  %s\n' "$m" "$label" "$rps" "$p99" "$vs_one" "$vs_embedded" "$errors"
  done
  figure[$m]=$(ratio "${r[4]}" "${r[embedded]}")
done
echo
echo "figure: cluster, 4 instances / embedded, 1 instance, same proxy: getscore ${figure[getscore]}," \
     "new best ${figure[sendscore]}, getleaderboard ${figure[getleaderboard]}"
echo "figure: getleaderboard p99, cluster 4 instances / embedded: $(ratio "${p99s[getleaderboard,4]}" "${p99s[getleaderboard,embedded]}")"
