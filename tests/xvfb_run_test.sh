#!/usr/bin/env bash
# tests/xvfb_run_test.sh: xvfb_run.sh killed with SIGKILL, as a ctest time-out does, leaves neither
# its Xvfb nor its command running.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "xvfb_run test: $*" >&2; exit 1; }
"$here/xvfb_run.sh" sleep 60 &
runner=$!
# Its two children: Xvfb, and the command once the display is up.
xvfb= cmd=
for _ in $(seq 100); do
  for p in $(pgrep -P "$runner" || true); do
    case $(cat "/proc/$p/comm" 2>/dev/null) in
      Xvfb) xvfb=$p ;;
      sleep) cmd=$p ;;
    esac
  done
  [ -n "$xvfb" ] && [ -n "$cmd" ] && break
  sleep 0.1
done
[ -n "$xvfb" ] && [ -n "$cmd" ] || { kill -KILL "$runner"; fail "xvfb_run.sh did not start Xvfb and its command"; }
kill -KILL "$runner"
wait "$runner" 2>/dev/null || true
# gone, or a zombie its new parent has still to reap
alive() { [ -e "/proc/$1" ] && [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" != Z ]; }
for _ in $(seq 50); do
  alive "$xvfb" || alive "$cmd" || break
  sleep 0.1
done
left=
alive "$xvfb" && left+=" Xvfb($xvfb)"
alive "$cmd" && left+=" sleep($cmd)"
if [ -n "$left" ]; then
  kill -KILL "$xvfb" "$cmd" 2>/dev/null || true
  fail "left running after its SIGKILL:$left"
fi
echo "xvfb_run test: ok"
