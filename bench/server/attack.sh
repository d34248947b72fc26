#!/usr/bin/env bash
# The service under floods from many loopback source addresses, at its default limits:
#  1. wrong-password logins from ADDRESSES_LOGIN addresses (100), each at its allowance, while a
#     player logs in once a second: the player's login latency (goal: p95 under 1 s);
#  2. one new guest from each of ADDRESSES_GUEST addresses (200,000): the statuses, the guest
#     rows made, a new player's guest afterwards, and an unrelated account's report latency.
# Settings (environment): SECONDS_LOGIN (30), ADDRESSES_LOGIN, ADDRESSES_GUEST, GRAVANTA_BUILD
# (build), SERVER_BIN_DIR to use already built binaries (an older build, for a comparison).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${GRAVANTA_BUILD:-$top/build}
for tool in curl python3 sqlite3; do
  command -v "$tool" >/dev/null || { echo "attack.sh: $tool is missing (bash scripts/setup installs it)" >&2; exit 1; }
done
if [ -n "${SERVER_BIN_DIR:-}" ]; then
  bin=$SERVER_BIN_DIR
else
  cmake -S "$top/server" -B "$build/server-alone" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build/server-alone" --target gravanta-server -j "$(nproc)" >/dev/null
  bin=$build/server-alone
fi
# Each attacker address holds a few connections; the floods need many descriptors.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true

work=$(mktemp -d /tmp/gv-attack-bench-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {
  "$bin/gravanta-server" --listen 127.0.0.1:0 --db "$work/$1.db" >"$work/$1.out" 2>"$work/$1.log" &
  server_pid=$!
  for _ in $(seq 1 200); do
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/$1.out")
    [ -n "$port" ] && return 0
    sleep 0.05
  done
  echo "attack.sh: the server did not start" >&2; exit 1
}
stop_server() { kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=; }
register() {  # NAME SOURCE -> sets password, token
  local reply
  reply=$(curl -s --interface "$2" -d "method=register&username=$1&email=$1@example.com&guest=" "http://127.0.0.1:$port/zul.php")
  password=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["password"])' "$reply")
  token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["token"])' "$reply")
}

echo "== wrong-password logins from ${ADDRESSES_LOGIN:-100} addresses, each at its allowance"
start_server logins
register steadyplayer 127.9.0.1
python3 "$here/flood.py" logins "$port" --addresses "${ADDRESSES_LOGIN:-100}" --seconds "${SECONDS_LOGIN:-30}" \
  --account steadyplayer --password "$password"
stop_server

echo "== one new guest from each of ${ADDRESSES_GUEST:-200000} addresses"
start_server guests
register steadyreporter 127.9.0.2
python3 "$here/flood.py" guests "$port" --addresses "${ADDRESSES_GUEST:-200000}" --account steadyreporter --token "$token"
stop_server
echo "guest rows stored: $(sqlite3 "$work/guests.db" 'SELECT count(*) FROM guests' 2>/dev/null || echo '?')"
