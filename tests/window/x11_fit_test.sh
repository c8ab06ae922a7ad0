#!/bin/sh
# Everything on screen at once, under a real X server and window manager: at 1366x768 and at
# 1600x1200 with 150 % scaling (and at 1024x768, where a window opened with a guessed frame has
# no room to spare), opened and maximized, the whole value panel, a chart of at least 500x250,
# the status line and the record scroller lie inside the window, with no scroll bar. The
# window writes its layout to the file VESKAR1_LAYOUT_REPORT names. At 1366x768 the test also
# quits with File > Exit while the records table is open and the window was made small by hand,
# and checks that the next starts open the table again, in a window that needs no scroll bar.
# Exits 77 (skipped) where Xvfb, openbox, xdotool, xprop or xwininfo is missing.
# Usage: x11_fit_test.sh PATH_TO_veskar1-decoder SAMPLE_LOG
# VESKAR1_TEST_DISPLAY=:N runs Xvfb on display N instead of the first free one.
set -u
program=$1
sample=$2
for tool in Xvfb openbox xdotool xprop xwininfo timeout awk; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
pids=""
stop_all() {
  for pid in $pids; do kill "$pid" 2>/dev/null; done
  for pid in $pids; do wait "$pid" 2>/dev/null; done
  pids=""
}
trap 'stop_all; rm -rf "$work"' EXIT INT TERM

# Super+Up toggles maximizing the active window, as many desktops bind it.
cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="W-Up"><action name="ToggleMaximize"/></keybind>
  </keyboard>
</openbox_config>
EOF

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# Starts Xvfb with a screen of $1 (WxH) and openbox on it; sets DISPLAY. Without -noreset the
# server starts over each time its last client leaves, and refuses whoever connects meanwhile.
start_screen() {
  : >"$work/display"
  if [ -n "${VESKAR1_TEST_DISPLAY:-}" ]; then
    Xvfb "$VESKAR1_TEST_DISPLAY" -screen 0 "${1}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
    echo "${VESKAR1_TEST_DISPLAY#:}" >"$work/display"
  else
    # Xvfb picks a free display and writes its number to fd 3.
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  fi
  pids="$pids $!"
  for _ in $(seq 100); do
    [ -s "$work/display" ] && xprop -display ":$(cat "$work/display")" -root >/dev/null 2>&1 &&
      break
    sleep 0.1
  done
  DISPLAY=":$(cat "$work/display")"
  export DISPLAY
  if ! xprop -root >/dev/null 2>&1; then
    echo "FAIL: Xvfb did not start on $DISPLAY"
    exit 1
  fi
  openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
  pids="$pids $!"
  # A window mapped while the window manager is still starting can be left unmanaged.
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return
    sleep 0.1
  done
  echo "FAIL: openbox did not start: $(tr '\n' ' ' <"$work/openbox.log")"
  exit 1
}

# Starts the program with the sample; sets app and win.
start_program() {
  rm -f "$work/layout"
  "$program" "$sample" >/dev/null 2>&1 &
  app=$!
  win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$app" --name '^VESKAR-1' | head -n 1)
  if [ -z "$win" ]; then
    echo "FAIL: the main window did not show"
    exit 1
  fi
}

# The window's outer size in the screen's pixels, as "W H".
window_size() {
  xwininfo -id "$win" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w, h}'
}

# Waits until the layout report describes the window at its size on screen now.
wait_for_layout() {
  for _ in $(seq 100); do
    if [ -s "$work/layout" ]; then
      set -- $(window_size)
      awk -v w="$1" -v h="$2" '/^window / {
             s = $4; exit !((w - $2 * s) ^ 2 <= 4 && (h - $3 * s) ^ 2 <= 4) }' \
        "$work/layout" && return 0
    fi
    sleep 0.1
  done
  return 1
}

# Checks the layout report ($1 names the case): no scroll bar; the panel's groups, the chart's
# group, the chart, the status line, the record position and the scroller shown and inside the
# window; the chart at least 500x250.
# check_layout CASE [orbit]: with "orbit", the orbit line over the chart must show too (it shows
# only with elements).
check_layout() {
  if ! wait_for_layout; then
    fail "$1: the window reported no layout for its size"
    return
  fi
  if awk -v orbit="${2:-}" '
      /^window / { w = $2; h = $3; next }
      /^scroll bars / { if ($3 != 0) { print "scroll bars shown: " $3; bad = 1 } next }
      /^arrangement / { next }
      {
        if ($1 == "OrbitLine" && orbit == "" && $6 == "hidden") next
        seen[$1] = 1
        if ($6 != "shown") { print $1 " hidden"; bad = 1 }
        if ($2 < 0 || $3 < 0 || $2 + $4 > w || $3 + $5 > h) {
          print $1 " at " $2 "," $3 " " $4 "x" $5 " is outside the window " w "x" h; bad = 1
        }
        if ($1 == "MSChart1" && ($4 < 500 || $5 < 250)) {
          print "the chart is only " $4 "x" $5; bad = 1
        }
      }
      END {
        n = split("Group_Header Group_TelemetryandTelecommand Group_OBC1 Group_EPS Group_ADCS " \
                  "Group_OBC2 Group_Misc Group_AntennaSystems Frame1 MSChart1 Text4 Text2 HScroll1",
                  needed, " ")
        if (orbit != "") needed[++n] = "OrbitLine"
        for (i = 1; i <= n; ++i) if (!(needed[i] in seen)) { print needed[i] " missing"; bad = 1 }
        exit bad
      }' "$work/layout" >"$work/problems"; then
    echo "ok: $1 ($(head -n 1 "$work/layout"), $(grep '^MSChart1' "$work/layout" | cut -d' ' -f4,5))"
  else
    fail "$1: $(tr '\n' ';' <"$work/problems")"
  fi
}

# Checks that the window with its frame lies on the screen ($1: case, $2: screen WxH).
check_on_screen() {
  set -- "$1" "${2%x*}" "${2#*x}" $(xwininfo -id "$win" -frame 2>/dev/null |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
         /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
  if [ "$4" -lt 0 ] || [ "$5" -lt 0 ] || [ $(($4 + $6)) -gt "$2" ] || [ $(($5 + $7)) -gt "$3" ]; then
    fail "$1: the window at $4,$5 ${6}x$7 is not on the ${2}x$3 screen"
  fi
}

toggle_maximized() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  xdotool key super+Up
}

# Quits with File > Exit (Ctrl+Q) and waits for the program to end. A key sent before the window
# has the focus is lost, so it is sent again until the program ends.
exit_program() {
  for _ in $(seq 10); do
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    xdotool key ctrl+q 2>/dev/null
    for _ in $(seq 20); do
      kill -0 "$app" 2>/dev/null || return 0
      sleep 0.1
    done
  done
  fail "File > Exit did not end the program"
  kill "$app"
}

for screen in 1366x768:1 1600x1200:1.5 1024x768:1; do
  size=${screen%:*}
  scale=${screen#*:}
  start_screen "$size"
  # The real X11 platform, whatever the other window tests ask for; a settings file of the
  # user's own must not change what starts.
  export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/config" VESKAR1_LAYOUT_REPORT="$work/layout"
  rm -rf "$work/home"
  start_program
  check_layout "$size at $scale, opened"
  check_on_screen "$size at $scale, opened" "$size"
  toggle_maximized
  for _ in $(seq 50); do
    [ "$(window_size | cut -d' ' -f1)" = "${size%x*}" ] && break
    sleep 0.1
  done
  check_layout "$size at $scale, maximized"
  if [ "$size" = 1366x768 ]; then
    # Back to a normal window, made small by hand, with the records table open: Exit.
    toggle_maximized
    sleep 0.5
    xdotool windowsize "$win" 700 500
    xdotool windowactivate --sync "$win" >/dev/null 2>&1
    xdotool key ctrl+t
    if ! timeout 10 xdotool search --sync --onlyvisible --pid "$app" --name '^Records table' \
      >/dev/null; then
      fail "Ctrl+T did not open the records table"
    fi
    # The order in which the program's windows close varies: the table opened by hand, then
    # by the start itself.
    for start in 1 2; do
      exit_program
      start_program
      if timeout 10 xdotool search --sync --onlyvisible --pid "$app" --name '^Records table' \
        >/dev/null; then
        echo "ok: the records table open at Exit opens again ($start)"
      else
        fail "the records table open at Exit did not open at the next start ($start)"
      fi
    done
    check_layout "$size at $scale, opened again after a small window"
  fi
  stop_all
done

# With elements the orbit line takes a row over the chart: everything still fits, opened and
# maximized, at 1366x768 and at 1600x1200 with 150 % scaling.
for screen in 1366x768:1 1600x1200:1.5; do
  size=${screen%:*}
  scale=${screen#*:}
  start_screen "$size"
  export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/config" VESKAR1_LAYOUT_REPORT="$work/layout"
  rm -rf "$work/home"
  mkdir -p "$work/home/config/veskar1-decoder"
  {
    echo "VESKAR-1"
    echo "1 99001U 13901A   13335.37500000  .00002100  00000-0  10564-3 0  9995"
    echo "2 99001  97.4500  55.1234 0011200  84.3000 275.9000 15.21000000 12347"
  } >"$work/home/config/veskar1-decoder/veskar1.tle"
  printf 'ELEMENTS_FILE=veskar1.tle\nLATITUDE=30\nLONGITUDE=20\nDOWNLINK_HZ=435800000\n' \
    >"$work/home/config/veskar1-decoder/conf.ini"
  start_program
  check_layout "$size at $scale with elements, opened" orbit
  toggle_maximized
  for _ in $(seq 50); do
    [ "$(window_size | cut -d' ' -f1)" = "${size%x*}" ] && break
    sleep 0.1
  done
  check_layout "$size at $scale with elements, maximized" orbit
  stop_all
done
exit $failed
