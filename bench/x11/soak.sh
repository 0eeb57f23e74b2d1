#!/usr/bin/env bash
# The real-desktop soak: kestrix-play clicks into the probe window and types a
# line (ASCII and Japanese) over and over for MINUTES minutes (default 10) on
# an X display, and reports:
#   - the lines the probe received, and every line that arrived different
#     from the typed text (lost or wrong characters), which must be none;
#   - the clicks the probe received against the lines;
#   - kestrix-play's resident memory at the start, its peak and at the end.
# Without a DISPLAY it brings up its own (Xvfb with openbox).
#   bench/x11/soak.sh [BUILD_DIR [MINUTES]]        (default: build/release 10)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build/release}")
minutes=${2:-10}
if [[ -z ${DISPLAY:-} ]]; then
  exec bash scripts/xvfb-session.sh --size 1280x800 -- bash "$0" "$build" "$minutes"
fi
play=$build/src/apps/kestrix-play
probe=$build/src/apps/probe/kestrix-probe
work=$(mktemp -d)
"$probe" --title "Soak Target" --geometry 600x200+100+100 >"$work/probe.jsonl" &
probe_pid=$!
trap 'kill $probe_pid 2>/dev/null; [[ -n ${KX_KEEP:-} ]] && echo "soak: kept $work" || rm -rf "$work"' EXIT
for ((i = 0; i < 200; i++)); do grep -q '"ready"' "$work/probe.jsonl" && break; sleep 0.05; done

line='soak 0123456789 abcXYZ かなカナ漢字 ｶﾅ'
/usr/bin/python3 - "$work/soak.ksx" "$line" <<'PY'
import sys
out, line = sys.argv[1], sys.argv[2]

def pad(text):
    b = text.encode('cp932')
    return b + b' ' * max(0, 201 - len(b))

def num(n):
    return b'%04d' % n

def step(x, y, tag, param='', repeat=False):
    layout = b',' + num(0) + b',' + num(0) + b',' if repeat else b' ' * 10 + b','
    return (num(0) + b',' + num(x) + b',' + num(y) + b',' + tag.encode('cp932') + b',' + pad(param) + layout +
            pad('') + b',0,0,' + pad('') + num(0) + b'0,0,' + pad(''))

header = b'Kestrix_File0 1000001000000000000000000000000000 )00000000001000000105010'
lines = [header, b'Begin', step(0, 0, 'ｱｸﾃｨﾌﾞ', '"Soak Target"'), b'Repeat',
         step(400, 200, '左ｸﾘｯｸ', '', repeat=True),
         step(0, 0, 'ｷｰOnly', line + '{ENTER}', repeat=True),
         b'End', b'Count', b'9999999', b'']
open(out, 'wb').write(b'\r\n'.join(lines))
PY

ms=$((minutes * 60 * 1000))
start=$(date +%s)
"$play" --log-dir "$work" --max-time "$ms" "$work/soak.ksx" >"$work/play.txt" 2>&1 &
pid=$!
first= peak=0 last=0
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  if [[ -n $rss ]]; then
    # The baseline: once it has run half a minute (set up, fonts, keymaps).
    (($(date +%s) - start >= 30)) && [[ -z $first ]] && first=$rss
    ((rss > peak)) && peak=$rss
    last=$rss
  fi
  sleep 5
done
wait "$pid" || { cat "$work/play.txt" >&2; exit 1; }
elapsed=$(($(date +%s) - start))
sleep 1

python_out=$(/usr/bin/python3 - "$work/probe.jsonl" "$line" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1], encoding='utf-8') if l.strip()]
line = sys.argv[2]
enters = [e.get('text') for e in events if e.get('event') == 'enter']
clicks = sum(1 for e in events if e.get('event') == 'click' and e.get('button') == 1)
# Return reports the field's whole text: after the k-th line it holds the line
# k times.
wrong = [k for k, t in enumerate(enters, 1) if t != line * k]
print(len(enters), clicks, len(wrong))
for k in wrong[:5]:
    print('wrong: line', k, repr(enters[k - 1][-2 * len(line):]))
PY
)
read -r enters clicks wrong <<<"$(head -1 <<<"$python_out")"
echo "soak: $minutes min on $DISPLAY (${elapsed} s): $enters lines typed and received, $clicks clicks, $wrong lines wrong"
echo "soak: kestrix-play RSS ${first:-?} kB after 30 s, peak ${peak} kB, ${last} kB at the end"
tail -n +2 <<<"$python_out"
((wrong == 0)) || exit 1
