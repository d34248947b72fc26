#!/usr/bin/env bash
# A game in the real window, played with the pointer through xdotool (shots fanned out at the
# zombies), recorded to the data directory as every window game is, then replayed with no
# screen: the replay reaches the frame and score the window's game ended on. A game in which no
# shot scored proves little, so it is played again, up to three times. Run under tests/xvfb_run.sh.
# Usage: replay_window_test.sh GRAVANTA
set -euo pipefail
game=$1
dir=$(mktemp -d /tmp/gravanta-replay-window-XXXXXX)
pid=
trap 'if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi; rm -rf "$dir"' EXIT

play() {
  rm -rf "$dir/data"
  # setpriv: the game ends with this script however the script ends, a time-out's SIGKILL included.
  ALSOFT_DRIVERS=null setpriv --pdeathsig KILL "$game" --data-dir "$dir/data" --room roomArcade >"$dir/out" 2>"$dir/err" &
  pid=$!
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -1)
  [ -n "$wid" ] || { echo "no game window"; cat "$dir/err"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  sleep 1.5
  # The sling's pivot stands at 890 of the room's 1136 units, in the middle. The first shot goes
  # straight up at the title logo and starts the run; the others fan out.
  local px=$((WIDTH / 2)) py=$((HEIGHT * 890 / 1136))
  for dx in 0 0 -8 8 -16 16 -4 4 -12 12; do
    xdotool mousemove --window "$wid" "$px" "$py"; sleep 0.2
    xdotool mousedown 1; sleep 0.15
    for i in 1 2 3 4 5 6; do xdotool mousemove --window "$wid" $((px + dx * i / 6)) $((py + 20 * i)); sleep 0.04; done
    sleep 0.15; xdotool mouseup 1; sleep 1.2
  done
  xdotool key --window "$wid" F1  # F1 ends the game
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || { echo "the game exited with $status"; cat "$dir/err"; exit 1; }
}

for try in 1 2 3; do
  play
  recorded=$(sed -n 's/^replay: recorded to .*: \({.*}\)$/\1/p' "$dir/err")
  file=$(ls "$dir"/data/replays/*.gvr)
  [ -n "$recorded" ] && [ -f "$file" ] || { echo "no recording"; cat "$dir/err"; exit 1; }
  replayed=$("$game" --headless --replay "$file" 2>/dev/null)
  echo "window:   $recorded ($(stat -c %s "$file") bytes)"
  echo "replayed: $replayed"
  [ "$recorded" = "$replayed" ] || { echo "the replay did not reach the window's frame and score"; exit 1; }
  score=$(echo "$recorded" | sed 's/.*"score":\([0-9.-]*\).*/\1/')
  [ "$score" = "0" ] || exit 0
  echo "no shot scored (try $try)"
done
echo "no shot scored in three games: the test played nothing"
exit 1
