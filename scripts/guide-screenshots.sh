#!/usr/bin/env bash
# Takes the pictures of the user guide (docs/guide/images/*.png) on a virtual
# desktop of its own, with the programs of a build folder:
#   scripts/guide-screenshots.sh [BUILD_DIR [OUTPUT_FOLDER]]
# Defaults: build/release and docs/guide/images. BUILD_DIR must hold kestrix
# (src/apps) and dialog-shots (tests/x11). The main window is started the way
# a user starts it, with the macro of the guide's first-macro page, and is
# driven with xdotool; the program's folders and registry store live in a
# temporary folder. Pictures are stored as 8-bit palette PNGs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [[ ${1:-} != --inner ]]; then
  build=$(cd "${1:-$root/build/release}" && pwd)
  out=$(mkdir -p "${2:-$root/docs/guide/images}" && cd "${2:-$root/docs/guide/images}" && pwd)
  for tool in xdotool xwininfo import convert iconv; do
    command -v "$tool" >/dev/null || { echo "guide-screenshots: $tool is not installed (run scripts/setup.sh)" >&2; exit 2; }
  done
  for p in src/apps/kestrix tests/x11/dialog-shots; do
    [[ -x $build/$p ]] || { echo "guide-screenshots: $build/$p is not built" >&2; exit 2; }
  done
  # The session's services (a bus, a stand-in logind, a sound server, speech)
  # make every capability available, as on a user's desktop.
  exec bash "$root/scripts/xvfb-session.sh" --size 1280x800 -- \
    bash "$root/scripts/services-session.sh" -- bash "$0" --inner "$build" "$out"
fi

build=$2
out=$3
work=$(mktemp -d)
gui=
cleanup() {
  if [[ -n $gui ]]; then
    kill "$gui" 2>/dev/null || true
    wait "$gui" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Saves a picture as an 8-bit palette PNG.
store() { # SOURCE NAME
  /usr/bin/convert "$1" -colors 256 "PNG8:$out/$2"
  echo "guide-screenshots: $out/$2"
}
# Waits until a window whose name matches the pattern is shown; prints its id.
await() { # PATTERN
  local id
  for ((i = 0; i < 200; i++)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [[ -n $id ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "guide-screenshots: no window named '$1' appeared" >&2
  [[ -f $work/kestrix.err ]] && cat "$work/kestrix.err" >&2
  return 1
}
# A picture of one window with its frame.
shoot_window() { # WINDOW NAME
  local frame
  frame=$(xwininfo -id "$1" -children | awk '/Parent window id/ {print $4}')
  [[ -z $frame || $frame == "$(xwininfo -root | awk '/Window id/ {print $4}')" ]] && frame=$1
  sleep 0.6 # let it paint
  import -window "$frame" "$work/shot.png"
  store "$work/shot.png" "$2"
}

# The macro of the first-macro page, composed as the step editor writes its
# lines: the Begin list waits for the editor window and activates it, the
# Repeat list clicks into it and types a line, the End list says it is done.
macro="$work/first-macro.ksx"
/usr/bin/python3 - "$macro" "$root/examples/demo.ksx" <<'EOF'
import sys
out, template = sys.argv[1], sys.argv[2]
header = open(template, 'rb').read().split(b'\r\n')[0]

def pad(text):
    b = text.encode('cp932')
    return b + b' ' * max(0, 201 - len(b))

def num(n):
    return (b'%04d' % n) if n >= 0 else (b'-%03d' % -n)

def step(wait, x, y, tag, param='', repeat=False, comment='', cond=None, maxwait=0):
    layout = b',' + num(0) + b',' + num(0) + b',' if repeat else b' ' * 10 + b','
    code, cparam = cond if cond else ('0', '')
    return (num(wait) + b',' + num(x) + b',' + num(y) + b',' + tag.encode('cp932') + b',' + pad(param) + layout +
            pad(comment) + b',' + (b'1' if cond else b'0') + b',' + code.encode() + b',' + pad(cparam) +
            num(maxwait) + b'0,0,' + pad(''))

lines = [header, b'Begin',
         step(0, 0, 0, 'ｱｸﾃｨﾌﾞ', 'メモ', comment='エディタを前面に', cond=('0', 'メモ'), maxwait=30),
         b'Repeat',
         step(1, 420, 310, '左ｸﾘｯｸ', '', repeat=True, comment='本文をクリック'),
         step(0, 0, 0, 'ｷｰOnly', 'hello kestrix!{ENTER}', repeat=True, comment='1行入力'),
         b'End',
         step(0, 0, 0, 'MsgBox', '終わりました', comment='完了の知らせ'),
         b'Count', b'3', b'']
open(out, 'wb').write(b'\r\n'.join(lines))
EOF

# Starts the main window (with the arguments given) and waits for the window
# of the title pattern; sets gui and main.
start_main() { # TITLE_PATTERN [ARGS...]
  local pattern=$1
  shift
  KESTRIX_HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    "$build/src/apps/kestrix" "$@" 2>"$work/kestrix.err" &
  gui=$!
  main=$(await "$pattern")
  xdotool windowsize --sync "$main" 760 420 || true
  xdotool windowmove --sync "$main" 40 40 || true
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  sleep 0.5
}
stop_main() {
  kill "$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
  gui=
}
# A click at a point of the main window (client coordinates).
click() { # X Y
  xdotool mousemove --window "$main" "$1" "$2" click 1
  sleep 0.4
}
# Points of the main window: its three tabs and the first line of the list.
tab_repeat() { click 170 100; }
first_line() { click 60 122; }

# 1. Recording into the Repeat list of a new macro: the record menu, the
# dialog and the recording panel.
start_main '^無題 - Kestrix$'
tab_repeat
xdotool key --window "$main" alt+r
sleep 0.6
import -window root -crop 560x200+40+40 "$work/menu.png"
store "$work/menu.png" record-menu.png
xdotool key Return
dialog=$(await '^ﾏｳｽ・ｷｰﾎﾞｰﾄﾞ操作の自動記録$')
shoot_window "$dialog" record-dialog.png
xdotool key --window "$dialog" alt+r
panel=$(await '^終了$')
shoot_window "$panel" recording-panel.png
stop_main

# 2. The macro of the first-macro page: the main window, the special-function
# menu, the step editor on the step with the condition, the Repeat list with
# Count.
start_main '^first-macro\.ksx - Kestrix$' -e "$macro"
shoot_window "$main" main-window.png
xdotool key --window "$main" alt+s
sleep 0.6
import -window root -crop 690x760+40+40 "$work/menu.png"
store "$work/menu.png" special-menu.png
xdotool key Escape
sleep 0.3
first_line
xdotool key --window "$main" ctrl+e
editor=$(await '^項目の編集 - ')
shoot_window "$editor" step-editor.png
xdotool key --window "$editor" Escape
sleep 0.5
tab_repeat
first_line
shoot_window "$main" repeat-list.png
stop_main

# 3. Option dialogs of single steps, as the step editor's button opens them.
QT_QPA_PLATFORM=xcb "$build/tests/x11/dialog-shots" "$work/dialogs" >/dev/null 2>&1
for name in msgbox file-operation jump text-processing; do
  store "$work/dialogs/$name.png" "dialog-$name.png"
done
