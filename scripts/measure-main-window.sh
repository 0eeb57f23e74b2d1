#!/usr/bin/env bash
# Measures the main window on a virtual X display: the time from starting
# the program to its window being shown with a macro of LINES full-width
# step lines (default 10000), and the resident memory of the idle window.
#   scripts/measure-main-window.sh [LINES]
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
lines=${1:-10000}
kestrix=${KESTRIX:-$root/build/src/apps/kestrix}
for tool in Xvfb xprop xwininfo python3; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is not installed (run scripts/setup.sh)" >&2; exit 2; }
done
[[ -x $kestrix ]] || { echo "measure: $kestrix not built" >&2; exit 2; }

work=$(mktemp -d)
macro=$work/big.ksx
python3 - "$macro" "$lines" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
def step(i):
    head = "%04d,%04d,%04d,ｷｰOnly,line %d{ENTER}" % (i % 10, i % 1000, i % 700, i)
    line = head.ljust(234) + ("ｺﾒﾝﾄ %d" % i).ljust(201) + ",0,0," + " " * 201 + "0000,0," + " " * 203
    return line[:850]
out = ["Kestrix_File", "Begin", "Repeat"] + [step(i) for i in range(n)] + ["End", "Count", "1"]
open(path, "wb").write(("\r\n".join(out) + "\r\n").encode("cp932"))
PY

n=90
while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
export DISPLAY=:$n
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
kx=
cleanup() {
  [[ -n $kx ]] && kill "$kx" 2>/dev/null && wait "$kx" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done

start=$(date +%s%N)
KESTRIX_HOME=$work "$kestrix" "$macro" >"$work/stdout" 2>&1 &
kx=$!
shown=
for _ in $(seq 2000); do
  win=$(xwininfo -root -tree 2>/dev/null | awk '/ "TfrmKestrix"\)/ && / - Kestrix"/ {print $1; exit}')
  if [[ -n $win ]] && xwininfo -id "$win" 2>/dev/null | grep -q 'IsViewable'; then
    shown=$(date +%s%N)
    break
  fi
  sleep 0.005
done
[[ -n $shown ]] || { echo "measure: no main window appeared" >&2; cat "$work/stdout" >&2; exit 1; }
echo "lines: $lines"
echo "start-up to shown window: $(( (shown - start) / 1000000 )) ms"
sleep 3  # idle
echo "resident memory, idle: $(awk '/VmRSS/ {print $2, $3}' /proc/$kx/status)" \
  "(own data: $(awk '/RssAnon/ {print $2, $3}' /proc/$kx/status); the rest is shared libraries and fonts)"
