#!/usr/bin/env bash
# Shows the product on the X display in DISPLAY: starts the probe as the
# demo's target, opens examples/demo-x11.ksx in the main window with "-s"
# (play at once), waits until the window has played it, prints what the
# probe received and, with --screenshot FILE, saves a picture of the screen
# with the main window and the probe on it. The program's folders and its
# registry store live in a temporary folder.
#   scripts/gui-demo.sh BUILD_DIR [--screenshot FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift
shot=
if [[ ${1:-} == --screenshot ]]; then shot=$2; fi

out=$(mktemp -d)
"$build/src/apps/probe/kestrix-probe" --title "Kestrix Demo Target" --class KestrixDemo \
  --geometry 420x200+100+100 >"$out/probe.jsonl" &
probe=$!
gui=
cleanup() {
  [[ -n $gui ]] && kill "$gui" 2>/dev/null && wait "$gui" 2>/dev/null
  kill $probe 2>/dev/null
  wait $probe 2>/dev/null
  rm -rf "$out"
}
trap cleanup EXIT
for ((i = 0; i < 200; i++)); do
  grep -q '"ready"' "$out/probe.jsonl" && break
  sleep 0.05
done
grep -q '"ready"' "$out/probe.jsonl" || { echo "gui-demo: the probe window did not appear" >&2; exit 1; }

echo "== opening examples/demo-x11.ksx in the main window on $DISPLAY and playing it"
KESTRIX_HOME="$out/home" XDG_CONFIG_HOME="$out/config" "$build/src/apps/kestrix" -s examples/demo-x11.ksx \
  2>"$out/kestrix.err" &
gui=$!
# Playing, the title shows the progress; back at rest it is the file's name.
played=0
for ((i = 0; i < 300; i++)); do
  if grep -q '"button":3' "$out/probe.jsonl" &&
    xdotool search --name '^demo-x11\.ksx - Kestrix$' >/dev/null 2>&1; then
    played=1
    break
  fi
  sleep 0.1
done
((played)) || { echo "gui-demo: the main window did not play the demo" >&2; cat "$out/kestrix.err" >&2; exit 1; }
sleep 0.5
echo "== what the probe received"
cat "$out/probe.jsonl"
if [[ -n $shot ]]; then
  /usr/bin/import -window root "$shot"
  echo "== screenshot: $shot"
fi
