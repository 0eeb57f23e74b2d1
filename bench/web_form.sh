#!/usr/bin/env bash
# How long the browser steps take, played by the real kestrix-play on a
# virtual desktop against the loopback form server (tests/web):
#   bench/web_form.sh [BUILD_DIR] [RUNS]
# Prints, per run, the cold "URL2  " (chromedriver and Chromium started)
# with a fill and a submit, then a "URL2  " to a ready page and one "FORM  "
# fill (500 ms of which is the step's fixed pause) on the running browser,
# measured as the difference between macros of five steps and of one.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
runs=${2:-3}
bin="$build/tests/web/test_web"
[[ -x $bin ]] || { echo "build test_web first (ninja -C $build test_web)" >&2; exit 1; }
for ((i = 1; i <= runs; i++)); do
  scripts/xvfb-session.sh -- "$bin" --gtest_filter='WebPlayTest.*' | grep '^kestrix-play:'
done
