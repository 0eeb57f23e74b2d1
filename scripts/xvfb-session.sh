#!/usr/bin/env bash
# Runs a command on a virtual desktop of its own:
#   scripts/xvfb-session.sh [--size WxH] [--no-wm] -- COMMAND [ARGS...]
# Brings up Xvfb on a free display and openbox on it, waits until the window
# manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root window)
# and set up its desktops (_NET_WORKAREA), runs COMMAND with DISPLAY set,
# tears both down and exits with COMMAND's code. (A window mapped in the
# first moments after that may still be missed by openbox: clients of the
# tests map again when their window does not show.)
set -uo pipefail

size=1920x1080
wm=1
while (($#)); do
  case $1 in
    --size) size=$2; shift 2 ;;
    --no-wm) wm=0; shift ;;
    -h | --help)
      echo "usage: ${0##*/} [--size WxH] [--no-wm] -- COMMAND [ARGS...]"
      exit 0 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if (($# == 0)); then
  echo "usage: xvfb-session.sh [--size WxH] [--no-wm] -- COMMAND [ARGS...]" >&2
  exit 2
fi
for tool in Xvfb xprop; do
  command -v "$tool" >/dev/null || { echo "xvfb-session: $tool is not installed (run scripts/setup.sh)" >&2; exit 2; }
done
if ((wm)) && ! command -v openbox >/dev/null; then
  echo "xvfb-session: openbox is not installed (run scripts/setup.sh)" >&2
  exit 2
fi

xvfb_pid=
wm_pid=
# Stops one of our processes: TERM, then KILL when it has not gone in 2 s
# (a window manager busy with a backlog of events can take minutes).
stop() {
  local pid=$1
  [[ -n $pid ]] || return 0
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 40; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
cleanup() {
  stop "$wm_pid"
  stop "$xvfb_pid"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A free display: no lock file and no socket. Xvfb itself refuses a display
# taken meanwhile by someone else, so a refused start tries the next one.
started=0
for ((n = 90 + RANDOM % 200, tries = 0; tries < 20; n++, tries++)); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    # Ours only when the display's lock names our Xvfb (another session may
    # have taken the number a moment earlier).
    if xprop -display ":$n" -root _NET_SUPPORTED >/dev/null 2>&1; then
      [[ $(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null) == "$xvfb_pid" ]] && started=1
      break
    fi
    sleep 0.05
  done
  ((started)) && break
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=
done
if ((!started)); then
  echo "xvfb-session: could not start Xvfb on a free display" >&2
  exit 2
fi
export DISPLAY=":$n"

if ((wm)); then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  ready=0
  for ((i = 0; i < 200; i++)); do
    # The check window comes first; windows mapped before the window manager
    # has set up its desktops (_NET_WORKAREA) may never be managed.
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
      xprop -root _NET_WORKAREA 2>/dev/null | grep -q '='; then
      ready=1
      break
    fi
    kill -0 "$wm_pid" 2>/dev/null || break
    sleep 0.05
  done
  if ((!ready)); then
    echo "xvfb-session: the window manager (openbox) did not come up on $DISPLAY" >&2
    exit 2
  fi
fi

"$@"
exit $?
