#!/usr/bin/env bash
# Sets up, builds and shows Kestrix: plays the bundled demo macro with
# kestrix-play on the simulated desktop (printing what the desktop received),
# then on a real X desktop against the probe, then opens it in the main
# window and plays it there. With no DISPLAY the real desktop is a virtual
# one brought up for the demo (Xvfb with openbox) and a screenshot of the
# main window beside the probe is saved; with a DISPLAY the demo plays on
# the user's desktop and the main window stays open.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

out=$(mktemp -d)
echo "== playing examples/demo.ksx on the simulated desktop"
./build/release/src/apps/kestrix-play --simulate examples/demo.json --log-dir "$out" \
  --trace "$out/trace.jsonl" examples/demo.ksx
echo "== what the desktop received (trace: $out/trace.jsonl)"
cat "$out/trace.jsonl"
echo "== log"
iconv -f CP932 -t UTF-8 "$out"/Kestrix_*.log

echo
if [[ -z ${DISPLAY:-} ]]; then
  shot=${KX_SCREENSHOT:-$out/screenshot.png}
  echo "== no DISPLAY: bringing up a virtual desktop"
  bash scripts/xvfb-session.sh -- bash -c "bash scripts/x11-demo.sh build/release &&
    bash scripts/gui-demo.sh build/release --screenshot '$shot'"
else
  bash scripts/x11-demo.sh build/release
  echo "== opening the main window with examples/demo.ksx (close it to finish)"
  ./build/release/src/apps/kestrix examples/demo.ksx
fi
