#!/usr/bin/env bash
# Side-by-side figures on one X display: kestrix against xdotool and bare
# Xlib calls. Without a DISPLAY it brings up its own (Xvfb 1920x1080 with
# openbox) and runs everything there.
#   bench/x11/compare.sh [BUILD_DIR]        (default: build)
#
#  1. typing 1,000 characters at zero delay, ASCII and then Japanese, into the
#     probe: kestrix-play (key interval 0) against `xdotool type --delay 0`;
#     the time until the probe has read the final Return (and when the run
#     ended), and the characters lost (expected minus received; a wrong character counts as lost).
#  2. finding a window by a title substring among 100 windows against
#     `xdotool search --name`.
#  3. a full 1920x1080 capture against a bare XShmGetImage of the same size.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
if [[ -z ${DISPLAY:-} ]]; then
  exec bash scripts/xvfb-session.sh --size 1920x1080 -- bash "$0" "$build"
fi
tool=$build/bench/x11/x11_bench_tool
play=$build/src/apps/kestrix-play
probe=$build/src/apps/probe/kestrix-probe
command -v xdotool >/dev/null || { echo "compare: xdotool is not installed" >&2; exit 2; }

work=$(mktemp -d)
"$probe" --title "Bench Target" --geometry 800x200+50+50 >"$work/probe.jsonl" &
probe_pid=$!
trap 'kill $probe_pid 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 200; i++)); do grep -q '"ready"' "$work/probe.jsonl" && break; sleep 0.05; done
xdotool search --name "Bench Target" windowactivate --sync >/dev/null 2>&1 || true

# The window search and the capture first: every remap of the keyboard that
# the typing makes has each client (openbox too) reload its keymap, which
# keeps them busy for a while after xdotool's runs.
"$tool" windows 100 "Window 077"
echo
"$tool" capture 50
echo

now_ms() { date +%s%3N; }
enters() { grep -c '"event":"enter"' "$work/probe.jsonl" || true; }
# Waits for the next Return the probe reads; prints the text it held.
wait_enter() {
  local want=$1
  for ((i = 0; i < 6000; i++)); do
    (($(enters) >= want)) && break
    sleep 0.01
  done
  grep '"event":"enter"' "$work/probe.jsonl" | sed -n "${want}p"
}
# Characters of `expected` not matched in order by `got` (both UTF-8).
lost() {
  local expected=$1 got=$2
  local e g
  e=$(printf '%s' "$expected" | wc -m)
  g=$(printf '%s' "$got" | wc -m)
  if [[ $expected == "$got" ]]; then echo 0; else echo "$((e - g)) (text differs; ${g} of ${e} read)"; fi
}
field_text() {
  # The "text" member of a probe line (the probe escapes only quotes, backslashes and controls).
  sed -e 's/^.*"text":"//' -e 's/"}$//' -e 's/\\"/"/g' -e 's/\\\\/\\/g'
}

n=0
prev_all=
for kind in ascii japanese; do
  "$tool" text "$kind" 1000 >"$work/$kind.txt"
  expected=$(cat "$work/$kind.txt")
  "$tool" macro "$work/$kind.ksx" "$work/$kind.txt"

  # kestrix-play ends after the typing is read: a run that gave multimedia
  # keys other symbols gives them back only once the last press is 2 s old.
  start=$(now_ms)
  "$play" --log-dir "$work" "$work/$kind.ksx" &
  play_pid=$!
  n=$((n + 1))
  line=$(wait_enter $n)
  end=$(now_ms)
  wait $play_pid
  ended=$(now_ms)
  got=$(printf '%s' "$line" | field_text)
  got=${got#"$prev_all"}
  echo "typing 1000 $kind characters, kestrix-play: $((end - start)) ms until read (the run ended after $((ended - start)) ms), lost: $(lost "$expected" "$got")"
  prev_all=$(printf '%s' "$line" | field_text)

  start=$(now_ms)
  xdotool type --delay 0 --file "$work/$kind.txt"
  xdotool key Return
  n=$((n + 1))
  line=$(wait_enter $n)
  end=$(now_ms)
  got=$(printf '%s' "$line" | field_text)
  got=${got#"$prev_all"}
  echo "typing 1000 $kind characters, xdotool type --delay 0: $((end - start)) ms, lost: $(lost "$expected" "$got")"
  prev_all=$(printf '%s' "$line" | field_text)
done

