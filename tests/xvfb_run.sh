#!/usr/bin/env bash
# Runs a command under a private Xvfb server on a free display (the server picks
# it), with a 1024x1280 screen, and stops the server afterwards. Killed itself (a ctest time-out
# sends SIGKILL, which no trap sees), it takes the server and the command along: both are started
# with a parent-death signal (setpriv --pdeathsig).
set -euo pipefail
if [ $# -eq 0 ]; then echo "usage: xvfb_run.sh COMMAND [ARGS...]" >&2; exit 2; fi
command -v Xvfb >/dev/null || { echo "xvfb_run.sh: Xvfb is not installed (run scripts/setup)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'if [ -n "${xpid:-}" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
setpriv --pdeathsig KILL Xvfb -displayfd 3 -screen 0 1024x1280x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 100); do
  [ -s "$dir/display" ] && break
  kill -0 "$xpid" 2>/dev/null || { cat "$dir/xvfb.log" >&2; echo "xvfb_run.sh: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "xvfb_run.sh: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
unset WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
setpriv --pdeathsig KILL "$@"
