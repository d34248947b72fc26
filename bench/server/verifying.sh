#!/usr/bin/env bash
# The service's requests while it verifies replays, beside nginx: getscore and getleaderboard as
# req/s ratios to nginx serving static replies of the same sizes, with no verifiers, then with
# --verifiers 1 and 2 kept busy by a steady stream of sendreplay uploads of one recorded run. The
# games the verifiers start share the server's two cores, as they would on one machine. One run.
# Settings (environment): DURATION seconds per load (10), CONNECTIONS (32), VERIFIERS ("1 2"),
# GRAVANTA_BUILD build directory (build) with gravanta, gravanta-server and gravanta-server-seed built,
# SERVER_CPUS and LOAD_CPUS (reference_nginx.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=reference_nginx.sh
. "$here/reference_nginx.sh"
top=$(cd "$here/../.." && pwd)
duration=${DURATION:-10}
connections=${CONNECTIONS:-32}
verifiers=${VERIFIERS:-"1 2"}
build=${GRAVANTA_BUILD:-$top/build}

need_tools wrk nginx curl taskset python3
cmake --build "$build" --target gravanta gravanta-server gravanta-server-seed -j 4 >/dev/null
game=$build/gravanta
bin=$build/server

bench_work /tmp

# A run recorded headless from input alone: the logo shot, shots fanned until the zombies end it.
{
  printf 'frames 330\npointer 320 890\npress\nframes 2\npointer 320 1040\nframes 5\nrelease\nframes 200\n'
  for i in $(seq 1 40); do
    printf 'pointer 320 890\npress\nframes 2\npointer %d %d\nframes 5\nrelease\nframes 50\n' \
      $((320 + ((i * 37) % 9 - 4) * 25)) $((890 + 100 + ((i * 13) % 5) * 25))
  done
  printf 'frames 4000\ndump\n'
} >"$work/run.script"
dump=$("$game" --headless --script "$work/run.script" --record "$work/run.gvr" 2>/dev/null)
best=$(grep -o '"bestscore":[0-9]*' <<<"$dump" | tail -1 | cut -d: -f2)
user=$(grep -o '"username":"[^"]*"' <<<"$dump" | tail -1 | cut -d'"' -f4)
[ -n "$best" ] && [ -n "$user" ] || { echo "verifying.sh: the recorded run left no best" >&2; exit 1; }

# start_server VERIFIERS -> sets server_pid, server_url
start_server() {
  local port; port=$(free_port)
  taskset -c "$server_cpus" "$bin/gravanta-server" --listen "127.0.0.1:$port" --db "$work/t.db" --threads 128 \
    --io-threads 2 --guest-reports-burst 1000000 --guest-reports-per-second 1000000 --guest-new-per-hour 1000000 \
    --guest-new-total-per-minute 1000000 --account-reports-burst 1000000 --account-reports-per-second 1000000 \
    --verifiers "$1" --verify-game "$game" >"$work/server.out" 2>"$work/server.log" &
  server_pid=$!
  pids+=("$server_pid")
  for _ in $(seq 1 600); do
    curl -sf "http://127.0.0.1:$port/healthz" >/dev/null 2>&1 && break
    sleep 0.05
  done
  server_url="http://127.0.0.1:$port/zul.php"
}
stop_server() { kill -TERM "$server_pid"; wait "$server_pid" || true; }

# load SCRIPT URL -> sets rps
load() {
  local out
  out=$(PLAYERS=10000 taskset -c "$load_cpus" wrk -t2 -c"$connections" -d"$2"s -s "$here/$1" "$3")
  rps=$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")
}

# The uploads: the recorded run's best, then its replay again and again, each as the game sends it.
cat >"$work/upload.py" <<'PY'
import base64, http.client, sys, time, urllib.parse, zlib
url, user, best, replay = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
host, port = url.split("/")[2].split(":")
key = "a" * 64
def post(pairs):
    try:
        c = http.client.HTTPConnection(host, int(port), timeout=30)
        c.request("POST", "/zul.php", urllib.parse.urlencode(pairs),
                  {"Content-Type": "application/x-www-form-urlencoded"})
        return c.getresponse().read()
    except OSError:
        return b""  # a refused or dropped upload: the next one follows
post([("method", "sendscore"), ("game_id", "1"), ("username", user), ("token", "nomad"), ("score", best),
      ("os", "6"), ("guestkey", key)])
packed = base64.b64encode(zlib.compress(open(replay, "rb").read(), 9)).decode()
while True:
    post([("method", "sendreplay"), ("game_id", "1"), ("username", user), ("token", "nomad"), ("score", best),
          ("replay", packed), ("guestkey", key)])
    time.sleep(0.01)
PY

"$bin/gravanta-server-seed" --db "$work/t.db" --players 10000 >/dev/null
start_server 0
lb=$(curl -s -d "method=getleaderboard&game_id=1" "$server_url")
gs=$(curl -s -d "method=getscore&game_id=1&username=guest000042a0g0m0s0" "$server_url")
stop_server

start_reference_nginx "$work/nginx" "$(static_reply /getleaderboard "$lb")
$(static_reply /getscore "$gs")"
declare -A nginx
for m in getleaderboard getscore; do
  load "$m.lua" "$duration" "http://127.0.0.1:$nginx_port/$m"
  nginx[$m]=$rps
done

echo "gravanta-server while verifying, beside nginx: server, its games and nginx on cpus $server_cpus," \
     "wrk on cpus $load_cpus, ${duration}s per load, $connections connections; run of $user scoring $best"
printf '%-22s %15s %15s %10s\n' "" "getleaderboard" "getscore" "checks"
printf '%-22s %15.0f %15.0f\n' "nginx r/s" "${nginx[getleaderboard]}" "${nginx[getscore]}"
for v in 0 $verifiers; do
  start_server "$v"
  uploader=""
  if [ "$v" -gt 0 ]; then
    taskset -c "$load_cpus" python3 "$work/upload.py" "$server_url" "$user" "$best" "$work/run.gvr" &
    uploader=$!
    pids+=("$uploader")
    sleep 2
  fi
  load getscore.lua 2 "$server_url"  # warm-up
  declare -A ratio
  for m in getleaderboard getscore; do
    load "$m.lua" "$duration" "$server_url"
    ratio[$m]=$(awk -v a="$rps" -v b="${nginx[$m]}" 'BEGIN { printf "%.3f", a / b }')
  done
  [ -n "$uploader" ] && kill "$uploader" 2>/dev/null
  checked=$(grep -c 'replay of .*): ' "$work/server.log" || true)
  printf '%-22s %15s %15s %10s\n' "--verifiers $v / nginx" "${ratio[getleaderboard]}" "${ratio[getscore]}" "$checked"
  stop_server
done
