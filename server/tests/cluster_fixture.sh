#!/usr/bin/env bash
# The PostgreSQL and Redis that the cluster variant of the HTTP tests shares: one pair for the
# whole ctest run, each test in a database and a Redis key prefix of its own.
# cluster_fixture.sh start INFO | stop INFO
set -euo pipefail
info=$2
case $1 in
  start)
    rm -f "$info" "$info.pid"
    # Its own session, to outlive this step; watching ctest ($PPID), to end with the run even when
    # the run is killed before its stop step.
    setsid "$(dirname "$0")/../../scripts/run-cluster" --instances 0 --watch "$PPID" >"$info.tmp" 2>"$info.err" </dev/null &
    echo $! >"$info.pid"
    for _ in $(seq 1 600); do
      if grep -q '^ready$' "$info.tmp" 2>/dev/null; then mv "$info.tmp" "$info"; exit 0; fi
      kill -0 "$(cat "$info.pid")" 2>/dev/null || break
      sleep 0.05
    done
    cat "$info.err" >&2
    exit 1
    ;;
  stop)
    if [ -f "$info.pid" ]; then
      pid=$(cat "$info.pid")
      kill -TERM "$pid" 2>/dev/null || true
      for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    fi
    rm -f "$info" "$info.pid" "$info.err"
    ;;
esac
