#!/usr/bin/env bash
# Load benchmark of gravanta-server beside nginx serving static replies of the same sizes, one run,
# wrk from a second process on loopback. Prints req/s and p99 with the ratio to nginx; a normal
# request's latency while 200 slow clients (slowloris, each from its own loopback address) trickle
# headers at both; and getscore's median latency with 10,000, 100,000 and 1,000,000 players stored.
# Settings (environment): DURATION seconds per load (10), CONNECTIONS (32), SIZES ("10000 100000 1000000"),
# GRAVANTA_BUILD build directory (build), SERVER_BIN_DIR to use already built binaries, SERVER_CPUS and
# LOAD_CPUS (reference_nginx.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=reference_nginx.sh
. "$here/reference_nginx.sh"
top=$(cd "$here/../.." && pwd)
duration=${DURATION:-10}
connections=${CONNECTIONS:-32}
sizes=${SIZES:-"10000 100000 1000000"}
build=${GRAVANTA_BUILD:-$top/build}

need_tools wrk nginx curl taskset python3
server_binaries "$build"
bench_work /tmp

# start_server DB -> sets server_pid, server_url
start_server() {
  local port; port=$(free_port)
  # The load comes from one address with new names: the per-address limits, and the budget of
  # new guests all addresses share, are lifted for it.
  taskset -c "$server_cpus" "$bin/gravanta-server" --listen "127.0.0.1:$port" --db "$1" --threads 128 \
    --io-threads 2 --guest-reports-burst 1000000 --guest-reports-per-second 1000000 --guest-new-per-hour 1000000 \
    --guest-new-total-per-minute 1000000 --account-reports-burst 1000000 --account-reports-per-second 1000000 \
    >"$work/server.out" 2>>"$work/server.log" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 1 600); do
    curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
    sleep 0.05
  done
  server_url="http://127.0.0.1:$port/zul.php"
}
stop_server() { kill -TERM "$server_pid"; wait "$server_pid" || true; }

# to_ms "1.23ms" | "850.00us" | "1.02s" -> milliseconds
to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) ; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }

# load SCRIPT URL THREADS CONNECTIONS SECONDS -> sets rps, p50, p99, errors
load() {
  local out
  out=$(PLAYERS=${PLAYERS:-10000} taskset -c "$load_cpus" wrk -t"$3" -c"$4" -d"$5"s --latency -s "$here/$1" "$2")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p50=$(to_ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  errors=$(awk '/Non-2xx/ { print $NF } /Socket errors/ { print }' <<<"$out" | tr '\n' ' ')
  errors=${errors:-none}
}

body_of() { curl -s -d "$2" "$1"; }

echo "gravanta-server benchmark on a machine of $(nproc) cores: server and nginx on cpus $server_cpus," \
     "wrk on cpus $load_cpus, ${duration}s per load, $connections connections"

# Step 1: throughput at 10,000 players, beside nginx.
PLAYERS=10000
"$bin/gravanta-server-seed" --db "$work/t.db" --players $PLAYERS >/dev/null
start_server "$work/t.db"
url=$server_url
lb=$(body_of "$url" "method=getleaderboard&game_id=1")
gs=$(body_of "$url" "method=getscore&game_id=1&username=guest000042a0g0m0s0")
ss=$(body_of "$url" "method=sendscore&game_id=1&username=guest000000b9h9n9t9&token=nomad&score=1&os=6")

start_reference_nginx "$work/nginx" "$(static_reply /getleaderboard "$lb")
$(static_reply /zul.php "$lb")
$(static_reply /getscore "$gs")
$(static_reply /sendscore "$ss")"

printf '\n%-15s %6s %12s %9s %12s %9s %9s %9s  %s\n' method bytes "server r/s" "p99 ms" "nginx r/s" "p99 ms" "r/s ratio" "p99 ratio" "server non-2xx/errors"
for m in getleaderboard getscore sendscore; do
  case $m in getleaderboard) size=${#lb} ;; getscore) size=${#gs} ;; sendscore) size=${#ss} ;; esac
  load "$m.lua" "$url" 2 "$connections" 2 >/dev/null   # warm-up
  load "$m.lua" "$url" 2 "$connections" "$duration"
  s_rps=$rps; s_p99=$p99; s_err=$errors
  load "$m.lua" "http://127.0.0.1:$nginx_port/$m" 2 "$connections" "$duration"
  printf '%-15s %6s %12.0f %9.3f %12.0f %9.3f %9.3f %9.2f  %s\n' "$m" "$size" "$s_rps" "$s_p99" "$rps" "$p99" \
    "$(awk -v a="$s_rps" -v b="$rps" 'BEGIN { print a / b }')" "$(awk -v a="$s_p99" -v b="$p99" 'BEGIN { print a / b }')" "$s_err"
done
# Paced getscore: about 5,000 requests per second spread over the connections, the service's target load.
pace=$((connections * 1000 / 5000))
PACE_MS=$pace load getscore.lua "$url" 2 "$connections" "$duration"
printf '\ngetscore paced at ~5000 r/s (%d connections, %d ms apart): %.0f r/s, p50 %.3f ms, p99 %.3f ms, non-2xx/errors: %s\n' \
  "$connections" "$pace" "$rps" "$p50" "$p99" "$errors"

# Slow clients: 200 connections, each from its own loopback address (so no per-address cap saves
# the server), send a header line a second and never finish. A probe posts getleaderboard on a
# fresh connection ten times a second meanwhile.
nginx_url_port=$nginx_port
slow() { taskset -c "$load_cpus" python3 "$here/slowloris.py" 127.0.0.1 "$1" --connections "$2" --seconds "$duration" --body "$3"; }
field() { awk -v k="$1" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }' <<<"$2"; }
port=${url#http://127.0.0.1:}; port=${port%%/*}
quiet_s=$(slow "$port" 0 "method=getleaderboard&game_id=1")
attack_s=$(slow "$port" 200 "method=getleaderboard&game_id=1")
attack_n=$(slow "$nginx_url_port" 200 "")
printf '\nslowloris, 200 slow connections, normal request on a fresh connection (ms):\n'
printf '%-28s %9s %9s %9s %9s %11s\n' "" median p99 max failures reconnects
for row in "server, no attack|$quiet_s" "server, under attack|$attack_s" "nginx, under attack|$attack_n"; do
  label=${row%%|*}; r=${row#*|}
  printf '%-28s %9.3f %9.3f %9.3f %9s %11s\n' "$label" "$(field median_ms "$r")" "$(field p99_ms "$r")" \
    "$(field max_ms "$r")" "$(field failures "$r")" "$(field reconnects "$r")"
done
printf 'under attack, server / nginx: median %.2f, p99 %.2f\n' \
  "$(awk -v a="$(field median_ms "$attack_s")" -v b="$(field median_ms "$attack_n")" 'BEGIN { print a / b }')" \
  "$(awk -v a="$(field p99_ms "$attack_s")" -v b="$(field p99_ms "$attack_n")" 'BEGIN { print a / b }')"
stop_server

# Step 2: getscore median on one connection (no queueing) as the number of stored players grows.
printf '\n%-10s %12s %12s %10s\n' players "start ms" "median ms" "r/s"
declare -A median
for n in $sizes; do
  rm -f "$work/s.db"*
  "$bin/gravanta-server-seed" --db "$work/s.db" --players "$n" >/dev/null
  t0=$(date +%s%N)
  start_server "$work/s.db"
  t1=$(date +%s%N)
  PLAYERS=$n load getscore.lua "$server_url" 1 1 2 >/dev/null
  PLAYERS=$n load getscore.lua "$server_url" 1 1 "$duration"
  median[$n]=$p50
  printf '%-10s %12d %12.3f %10.0f\n' "$n" $(((t1 - t0) / 1000000)) "$p50" "$rps"
  stop_server
done
first=${sizes%% *}; last=${sizes##* }
echo
echo "getscore median at $last players / at $first players: $(awk -v a="${median[$last]}" -v b="${median[$first]}" 'BEGIN { printf "%.2f", a / b }')"
