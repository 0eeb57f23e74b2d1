#!/usr/bin/env bash
# Side by side: visgrep (xautomation) and our image search on the same
# 1920x1080 screen picture and 64x64 template.
#   bench/visgrep_compare.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
tool="$build/bench/bench_vision_match"
[[ -x $tool ]] || { echo "build bench_vision_match first" >&2; exit 1; }
command -v visgrep >/dev/null || { echo "visgrep is missing (Debian package xautomation)" >&2; exit 1; }
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A screen of noise over a gradient, and a template cut from it.
"$convert" -size 1920x1080 gradient:navy-orange \( -size 1920x1080 xc: +noise Random \) \
  -compose blend -define compose:args=40 -composite -depth 8 PNG24:"$work/screen.png"
"$convert" "$work/screen.png" -crop 64x64+1400+700 +repage PNG24:"$work/t.png"

echo "== visgrep (exact match, all places)"
start=$(date +%s.%N)
visgrep "$work/screen.png" "$work/t.png" || true
end=$(date +%s.%N)
echo "visgrep: $(echo "($end - $start) * 1000" | bc -l | xargs printf '%.1f') ms (load and search)"

echo "== ours"
for m in 1 2 3; do
  echo "method $m:"
  "$tool" "$work/screen.png" "$work/t.png" "$m" 3
done
