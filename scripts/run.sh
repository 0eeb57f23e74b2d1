#!/usr/bin/env bash
# Sets up, builds and plays the bundled demo macro with kestrix-play on the
# simulated desktop, then prints what the desktop received.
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
