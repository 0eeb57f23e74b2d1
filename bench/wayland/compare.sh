#!/usr/bin/env bash
# Side-by-side typing figures on one headless sway: kestrix-play against
# wtype. Without a Wayland display it brings up its own
# (scripts/sway-session.sh) and runs everything there.
#   bench/wayland/compare.sh [BUILD_DIR]        (default: build)
#
# 1,000 characters at zero delay, ASCII and then Japanese, into the terminal
# probe (tests/wayland/term_probe.py in foot): kestrix-play (key interval 0)
# against `wtype TEXT -k Return`; the time until the probe has read the
# Return, and the characters lost (expected minus received; a wrong
# character counts as lost).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
if [[ -z ${WAYLAND_DISPLAY:-} ]]; then
  exec bash scripts/sway-session.sh -- bash "$0" "$build"
fi
tool=$build/bench/x11/x11_bench_tool
play=$build/src/apps/kestrix-play
command -v wtype >/dev/null || { echo "compare: wtype is not installed" >&2; exit 2; }

work=$(mktemp -d)
foot -a kxbench -T "Bench Target" /usr/bin/python3 tests/wayland/term_probe.py --out "$work/probe.jsonl" \
  >/dev/null 2>&1 &
foot_pid=$!
trap 'kill $foot_pid 2>/dev/null; rm -rf "$work"' EXIT
for ((i = 0; i < 200; i++)); do grep -q '"ready"' "$work/probe.jsonl" 2>/dev/null && break; sleep 0.05; done

now_ms() { date +%s%3N; }
enters() { grep -c '"event": "enter"' "$work/probe.jsonl" || true; }
# Waits for the next Return the probe reads; prints the text of that line.
wait_enter() {
  local want=$1
  for ((i = 0; i < 6000; i++)); do
    (($(enters) >= want)) && break
    sleep 0.01
  done
  grep '"event": "enter"' "$work/probe.jsonl" | sed -n "${want}p" |
    /usr/bin/python3 -c 'import json,sys; l=sys.stdin.read(); print(json.loads(l)["text"] if l.strip() else "", end="")'
}
lost() {
  local expected=$1 got=$2
  local e g
  e=$(printf '%s' "$expected" | wc -m)
  g=$(printf '%s' "$got" | wc -m)
  if [[ $expected == "$got" ]]; then echo 0; else echo "$((e - g)) (text differs; ${g} of ${e} read)"; fi
}

n=0
for kind in ascii japanese; do
  "$tool" text "$kind" 1000 >"$work/$kind.txt"
  expected=$(cat "$work/$kind.txt")
  "$tool" macro "$work/$kind.ksx" "$work/$kind.txt"

  start=$(now_ms)
  "$play" --log-dir "$work" "$work/$kind.ksx"
  n=$((n + 1))
  got=$(wait_enter $n)
  end=$(now_ms)
  echo "typing 1000 $kind characters, kestrix-play: $((end - start)) ms, lost: $(lost "$expected" "$got")"

  start=$(now_ms)
  wtype "$expected" -k Return
  n=$((n + 1))
  got=$(wait_enter $n)
  end=$(now_ms)
  echo "typing 1000 $kind characters, wtype: $((end - start)) ms, lost: $(lost "$expected" "$got")"
done
