#!/usr/bin/env bash
# Many runs at once do not disturb each other:
#   parallel_runs.sh KESTRIX_PLAY KESTRIX_PROBE SOURCE_DIR
# 1. The demo on the simulated desktop, four runs at once sharing one base
#    folder: every trace equals the trace of a run alone.
# 2. Four runs at once, each on a virtual desktop of its own
#    (scripts/xvfb-session.sh) with its own probe window, each typing a
#    text of its own: every probe gets its own run's text exactly once.
set -uo pipefail
play=$1
probe=$2
src=$3
work=$(mktemp -d)
trap '[[ -n ${KX_KEEP:-} ]] || rm -rf "$work"' EXIT
export KESTRIX_HOME=$work/home XDG_CONFIG_HOME=$work/config
fail() { echo "parallel_runs: $*" >&2; exit 1; }

"$play" --simulate "$src/examples/demo.json" --trace "$work/alone.jsonl" "$src/examples/demo.ksx" >/dev/null ||
  fail "the simulated demo failed alone"
pids=()
for i in 1 2 3 4; do
  "$play" --simulate "$src/examples/demo.json" --trace "$work/sim$i.jsonl" "$src/examples/demo.ksx" >/dev/null &
  pids+=($!)
done
for i in 1 2 3 4; do
  wait "${pids[i - 1]}" || fail "simulated run $i failed"
  cmp -s "$work/alone.jsonl" "$work/sim$i.jsonl" || fail "simulated run $i played differently from a run alone"
done
echo "parallel_runs: 4 simulated runs at once, each trace as alone ($(wc -l <"$work/alone.jsonl") lines)"

one_desktop() {
  local i=$1
  local out=$work/x$i
  mkdir -p "$out"
  "$probe" --title "Kestrix Demo Target" --class KestrixDemo --geometry 400x200+100+100 >"$out/probe.jsonl" &
  local p=$!
  for ((t = 0; t < 200; t++)); do
    grep -q '"ready"' "$out/probe.jsonl" && break
    sleep 0.05
  done
  "$play" --log-dir "$out" "$work/run$i.ksx" >"$out/play.txt" 2>&1
  local rc=$?
  sleep 0.5
  kill $p 2>/dev/null
  wait $p 2>/dev/null
  return $rc
}
export -f one_desktop
export play probe src work
# Each run's macro: activate the probe, type "run N: ..." and Return.
for i in 1 2 3 4; do
  /usr/bin/python3 - "$work/run$i.ksx" "run $i: Hello from Kestrix!" <<'PY'
import sys
out, text = sys.argv[1], sys.argv[2]
def pad(t):
    b = t.encode('cp932')
    return b + b' ' * max(0, 201 - len(b))
def step(tag, param):
    return (b'0000,0000,0000,' + tag.encode('cp932') + b',' + pad(param) + b' ' * 10 + b',' + pad('') +
            b',0,0,' + pad('') + b'0000' + b'0,0,' + pad(''))
header = b'Kestrix_File0 1000001000000000000000000000000000 )00000000001000000105010'
lines = [header, b'Begin', step('ｱｸﾃｨﾌﾞ', '1,"Kestrix Demo Target"'), step('ｷｰOnly', text + '{ENTER}'),
         b'Repeat', b'End', b'Count', b'1', b'']
open(out, 'wb').write(b'\r\n'.join(lines))
PY
done
pids=()
for i in 1 2 3 4; do
  bash "$src/scripts/xvfb-session.sh" --size 800x600 -- bash -c "one_desktop $i" >"$work/session$i.txt" 2>&1 &
  pids+=($!)
done
for i in 1 2 3 4; do
  expected="\"text\":\"run $i: Hello from Kestrix!\""
  wait "${pids[i - 1]}" || { cat "$work/session$i.txt" "$work/x$i/play.txt" >&2; fail "X run $i failed"; }
  n=$(grep -c '"event":"enter"' "$work/x$i/probe.jsonl")
  got=$(grep '"event":"enter"' "$work/x$i/probe.jsonl")
  [[ $n -eq 1 && $got == *"$expected"* ]] || { cat "$work/x$i/probe.jsonl" >&2; fail "X run $i: the probe got: $got"; }
done
echo "parallel_runs: 4 runs at once on 4 virtual desktops, each probe got its own text once"
