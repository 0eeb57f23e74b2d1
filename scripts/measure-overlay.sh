#!/usr/bin/env bash
# Measures how long the region-selection overlay takes from the command (the
# screen capture) to being on the screen, on a virtual 1920x1080 desktop:
#   scripts/measure-overlay.sh [BUILD_DIR]
# Prints one line per run ("overlay on screen 1920x1080 after N ms").
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
cmake --build "$build" --target test_x11_pick >/dev/null
bash scripts/xvfb-session.sh --size 1920x1080 -- "$build/tests/x11/test_x11_pick" \
  --gtest_filter='*OverlayAppearsSoon*' | grep 'overlay on screen'
