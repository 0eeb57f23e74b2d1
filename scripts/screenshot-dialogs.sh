#!/usr/bin/env bash
# Takes pictures of the step editor and of some option dialogs on a virtual
# desktop of its own: scripts/screenshot-dialogs.sh [OUTPUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/dialog-shots}
cmake --build build/release --target dialog-shots >/dev/null
bash scripts/xvfb-session.sh -- build/release/tests/x11/dialog-shots "$out"
ls "$out"
