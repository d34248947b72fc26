#!/usr/bin/env bash
# Durable new bests beside nginx: guest score reports that are always a new best (each one a
# write on disk before its answer) against nginx answering a static reply of the same size, in
# ROUNDS alternating rounds of one run, so that a shared machine's changing load falls on both
# alike. Prints each round's ratio, then the median and the spread, and the writer's own account
# of its groups (how many jobs shared a commit, and where a group's time went).
# Settings (environment): ROUNDS (5), DURATION seconds per load (5), WARMUP seconds per server
# before the rounds (10), CONNECTIONS (32),
# GRAVANTA_BUILD build directory (build), SERVER_BIN_DIR to use already built binaries,
# BASELINE_BIN_DIR a second build measured in the same rounds (before and after a change),
# PERF=1 to profile the server's second round with perf and print where its time went, SERVER_CPUS and
# LOAD_CPUS (reference_nginx.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=reference_nginx.sh
. "$here/reference_nginx.sh"
top=$(cd "$here/../.." && pwd)
rounds=${ROUNDS:-5}
duration=${DURATION:-5}
warmup=${WARMUP:-10}
connections=${CONNECTIONS:-32}
build=${GRAVANTA_BUILD:-$top/build}

tools="wrk nginx curl taskset python3"
[ -n "${PERF:-}" ] && tools="$tools perf"
# shellcheck disable=SC2086
need_tools $tools
server_binaries "$build"

# The database goes where the bench is run from unless DB_DIR says otherwise: on a disk, since
# a sync on a memory file system costs nothing.
bench_work "${DB_DIR:-$top/build}"

# start_server NAME BIN_DIR -> sets port_NAME, pid_NAME
start_server() {
  local name=$1 dir=$2 port
  port=$(free_port)
  "$dir/gravanta-server-seed" --db "$work/$name.db" --players 10000 >/dev/null
  # One address with new names: every per-address limit and the shared budget of new guests
  # are lifted for it, as in run.sh.
  taskset -c "$server_cpus" "$dir/gravanta-server" --listen "127.0.0.1:$port" --db "$work/$name.db" --threads 128 \
    --io-threads 2 --guest-reports-burst 1000000 --guest-reports-per-second 1000000 --guest-new-per-hour 1000000 \
    --guest-new-total-per-minute 1000000 --account-reports-burst 1000000 --account-reports-per-second 1000000 \
    >"$work/$name.out" 2>>"$work/$name.log" &
  eval "pid_$name=$!"
  pids+=("$!")
  for _ in $(seq 1 600); do
    curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
    sleep 0.05
  done
  eval "port_$name=$port"
}

to_ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) ; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'; }

# load URL SECONDS -> sets rps, p99, errors
load() {
  local out
  out=$(taskset -c "$load_cpus" wrk -t2 -c"$connections" -d"$2"s --latency -s "$here/sendscore.lua" "$1")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
  p99=$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")
  errors=$(awk '/Non-2xx/ { print $NF } /Socket errors/ { print }' <<<"$out" | tr '\n' ' ')
  errors=${errors:-none}
}

servers="after"
start_server after "$bin"
if [ -n "${BASELINE_BIN_DIR:-}" ]; then
  servers="before after"
  start_server before "$BASELINE_BIN_DIR"
fi
reply=$(curl -s -d "method=sendscore&game_id=1&username=guest000000b9h9n9t9&token=nomad&score=1&os=6" \
  "http://127.0.0.1:$port_after/zul.php")

start_reference_nginx "$work/nginx" "$(static_reply /sendscore "$reply")"

echo "durable new bests on a machine of $(nproc) cores: server and nginx on cpus $server_cpus, wrk on cpus" \
     "$load_cpus, $rounds rounds of ${duration}s per load after ${warmup}s of warm-up, $connections connections," \
     "database in $work"
# Warm-up: the first seconds of a fresh database (its log growing to its size, the new guests'
# rows) run several times slower than the rest, on every build alike.
for s in $servers; do eval "load http://127.0.0.1:\$port_$s/zul.php $warmup" >/dev/null; done
printf '\n%-6s %-7s %12s %9s %12s %9s %9s  %s\n' round server "server r/s" "p99 ms" "nginx r/s" "p99 ms" "r/s ratio" "non-2xx/errors"
declare -A ratios
for r in $(seq 1 "$rounds"); do
  for s in $servers; do
    url=$(eval "echo http://127.0.0.1:\$port_$s/zul.php")
    if [ -n "${PERF:-}" ] && [ "$r" = 2 ] && [ "$s" = after ]; then
      perf record -F 999 -g -p "$pid_after" -o "$work/perf.data" -- sleep "$duration" >/dev/null 2>&1 &
      perf_pid=$!
    fi
    load "$url" "$duration"
    s_rps=$rps; s_p99=$p99; s_err=$errors
    [ -n "${perf_pid:-}" ] && { wait "$perf_pid" || true; perf_pid=; }
    load "http://127.0.0.1:$nginx_port/sendscore" "$duration"
    ratio=$(awk -v a="$s_rps" -v b="$rps" 'BEGIN { printf "%.3f", a / b }')
    ratios[$s]="${ratios[$s]:-} $ratio"
    printf '%-6s %-7s %12.0f %9.3f %12.0f %9.3f %9s  %s\n' "$r" "$s" "$s_rps" "$s_p99" "$rps" "$p99" "$ratio" "$s_err"
  done
done

echo
for s in $servers; do
  # shellcheck disable=SC2086
  printf 'durable new best / nginx static, %s: %s\n' "$s" "$(printf '%s\n' ${ratios[$s]} | sort -n | awk '
    { v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "median %.3f, min %.3f, max %.3f over %d rounds", m, v[1], v[NR], NR }')"
done
for s in $servers; do
  eval "kill -TERM \$pid_$s; wait \$pid_$s || true"
  summary=$(grep -o 'writer: .*' "$work/$s.log" | tail -1 || true)
  echo "$s: ${summary:-(this build keeps no account of its groups)}"
done
if [ -n "${PERF:-}" ] && [ -f "$work/perf.data" ]; then
  printf '\nwhere the server'"'"'s time went (perf, round 2, share of samples by thread, then by symbol):\n'
  perf report -i "$work/perf.data" --no-children --sort comm,pid --stdio -g none 2>/dev/null | grep -v '^#' | grep -v '^$' | head -8
  perf report -i "$work/perf.data" --no-children --sort sym --stdio -g none 2>/dev/null | grep -v '^#' | grep -v '^$' | head -25
fi
