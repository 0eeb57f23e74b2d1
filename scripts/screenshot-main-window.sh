#!/usr/bin/env bash
# Takes a screenshot of the main window with a loaded macro on a virtual X
# display of its own, and checks that the window carries the class name
# "TfrmKestrix".
#   scripts/screenshot-main-window.sh [MACRO.ksx] [OUT.png]
# Defaults: examples/demo.ksx and build/screenshots/main-window.png. The
# program is taken from $KESTRIX (default build/src/apps/kestrix).
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
macro=${1:-$root/examples/demo.ksx}
out=${2:-$root/build/screenshots/main-window.png}
kestrix=${KESTRIX:-$root/build/src/apps/kestrix}

for tool in Xvfb xprop xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed (run scripts/setup.sh)" >&2; exit 2; }
done
[[ -x $kestrix ]] || { echo "screenshot: $kestrix not built" >&2; exit 2; }
mkdir -p "$(dirname "$out")"

# A free display number.
n=90
while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
kx=
work=$(mktemp -d)
cleanup() {
  [[ -n $kx ]] && kill "$kx" 2>/dev/null && wait "$kx" 2>/dev/null
  [[ -n $wm ]] && kill "$wm" 2>/dev/null && wait "$wm" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
xprop -root >/dev/null 2>&1 || { echo "screenshot: Xvfb did not start" >&2; exit 1; }

# A window manager draws the title bar when one is installed.
wm=
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
fi

# A data folder of its own, so the run leaves the user's settings alone.
KESTRIX_HOME=$work "$kestrix" "$macro" >"$work/stdout" 2>&1 &
kx=$!

win=
for _ in $(seq 200); do
  win=$(xwininfo -root -tree 2>/dev/null | awk '/ "TfrmKestrix"\)/ && / - Kestrix"/ {print $1; exit}')
  [[ -n $win ]] && break
  sleep 0.05
done
if [[ -z $win ]]; then
  echo "screenshot: no main window appeared" >&2
  cat "$work/stdout" >&2
  exit 1
fi
sleep 1  # let it paint
echo "window $win: $(xprop -id "$win" WM_CLASS)"
echo "title:  $(xprop -id "$win" _NET_WM_NAME | sed 's/^[^=]*= //')"
import -window root "$out" || exit 1
echo "screenshot: $out"
