#!/usr/bin/env bash
# A replay opened as a file manager opens one (`gravanta FILE.gvr`) in the real window: a whole
# one plays there; one that cannot be played keeps the window open with a dialog that says why
# until it is answered, then exits 2; the same file given with --replay (a script's way) exits 2
# at once with the reason on standard error and no window. Run under tests/xvfb_run.sh.
# Usage: replay_open_test.sh GRAVANTA
set -euo pipefail
game=$1
dir=$(mktemp -d /tmp/gravanta-replay-open-XXXXXX)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT
fail() { echo "replay open test: $*"; exit 1; }
export ALSOFT_DRIVERS=null

printf 'frames 30\npointer 320 890\npress\nframes 2\nrelease\nframes 30\n' >"$dir/script"
"$game" --headless --room roomArcade --script "$dir/script" --record "$dir/Best Run.gvr" >/dev/null 2>&1
want=$("$game" --headless --replay "$dir/Best Run.gvr" 2>/dev/null)
got=$("$game" "$dir/Best Run.gvr" --frames 62 --screenshot "$dir/shot.png" 2>"$dir/err") || { cat "$dir/err"; fail "the whole replay did not play"; }
[ "$got" = "$want" ] || fail "in the window it ended on $got, headless on $want"
[ -s "$dir/shot.png" ] || fail "no picture of the window"

printf 'GVREPLAY\003cut short' >"$dir/broken.gvr"
status=0
timeout 10 "$game" --replay "$dir/broken.gvr" >/dev/null 2>"$dir/err" || status=$?
[ "$status" = 2 ] || fail "--replay of a broken file exited $status"
grep -q "broken.gvr: it ends early" "$dir/err" || fail "no reason on standard error: $(cat "$dir/err")"

setpriv --pdeathsig KILL "$game" "$dir/broken.gvr" >/dev/null 2>"$dir/err" &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
[ -n "$wid" ] || { cat "$dir/err"; fail "no window for a broken replay opened alone"; }
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the window did not wait for the player"
xdotool key --window "$wid" Return
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
status=0
wait "$pid" || status=$?
pid=
[ "$status" = 2 ] || fail "after the dialog it exited $status"
echo "replay open test: ok"
