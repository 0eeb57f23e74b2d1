#!/usr/bin/env bash
# Plays examples/demo-x11.ksx with kestrix-play on the X display in DISPLAY:
# starts the probe as the demo's target, plays, prints what the probe
# received and, with --screenshot FILE, saves a picture of the screen.
#   scripts/x11-demo.sh BUILD_DIR [--screenshot FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
shot=
if [[ ${1:-} == --screenshot ]]; then shot=$2; fi

out=$(mktemp -d)
"$build/src/apps/probe/kestrix-probe" --title "Kestrix Demo Target" --class KestrixDemo \
  --geometry 400x200+100+100 >"$out/probe.jsonl" &
probe=$!
trap 'kill $probe 2>/dev/null; wait $probe 2>/dev/null; rm -rf "$out"' EXIT
for ((i = 0; i < 200; i++)); do
  grep -q '"ready"' "$out/probe.jsonl" && break
  sleep 0.05
done
grep -q '"ready"' "$out/probe.jsonl" || { echo "x11-demo: the probe window did not appear" >&2; exit 1; }

echo "== playing examples/demo-x11.ksx on $DISPLAY"
"$build/src/apps/kestrix-play" --log-dir "$out" examples/demo-x11.ksx
sleep 0.5
echo "== what the probe received"
cat "$out/probe.jsonl"
if [[ -n $shot ]]; then
  /usr/bin/import -window root "$shot"
  echo "== screenshot: $shot"
fi
