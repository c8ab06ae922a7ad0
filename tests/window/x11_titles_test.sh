#!/bin/sh
# The window titles as an X11 window manager shows them. Under X11 Qt may add text of its own to
# a title, which the offscreen platform of the other window tests never shows, so the program runs
# here under Xvfb with openbox and xdotool reads the titles. Exits 77 (skipped) where Xvfb,
# openbox, xdotool or xprop is missing.
# Usage: x11_titles_test.sh PATH_TO_veskar1-decoder
set -u
program=$1
for tool in Xvfb openbox xdotool xprop timeout; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
pids=""
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Xvfb picks a free display and writes its number to fd 3; -noreset keeps it from starting over
# (and refusing connections) each time its last client leaves.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
pids="$!"
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "FAIL: Xvfb did not start"
  exit 1
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY
# The real X11 platform, whatever the other window tests ask for; and a settings file of the
# user's own must not change what starts.
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config"
openbox >/dev/null 2>&1 &
pids="$pids $!"
# The program starts once openbox manages the screen (it has announced itself on the root
# window): a window mapped while the window manager is still starting can be left unmanaged and
# never shown.
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "FAIL: openbox did not start"
  exit 1
fi
"$program" >/dev/null 2>&1 &
app=$!
pids="$pids $app"

failed=0
# The first visible window of the program whose title matches the pattern, waiting up to the
# given seconds; empty if none.
find_window() {
  timeout "$2" xdotool search --all --sync --onlyvisible --pid "$app" --name "$1" | head -n 1
}
# Checks that window $1's title is exactly $2.
expect_title() {
  title=$(xdotool getwindowname "$1")
  if [ "$title" = "$2" ]; then
    echo "ok: '$title'"
  else
    echo "FAIL: title '$title', expected '$2'"
    failed=1
  fi
}

main=$(find_window '^VESKAR-1 Telemetry Decoder' 20)
if [ -z "$main" ]; then
  echo "FAIL: the main window did not show"
  exit 1
fi
expect_title "$main" 'VESKAR-1 Telemetry Decoder (N0CALL)'
# Alt+I opens Info from the menu bar; a key sent before the window has the focus is lost, so it
# is sent again until Info shows.
info=""
for _ in $(seq 20); do
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  xdotool key --window "$main" alt+i
  info=$(find_window '^Info' 1)
  [ -n "$info" ] && break
done
if [ -z "$info" ]; then
  echo "FAIL: Info did not show"
  exit 1
fi
expect_title "$info" 'Info'
exit $failed
