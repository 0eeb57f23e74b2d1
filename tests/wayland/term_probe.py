#!/usr/bin/python3
"""A probe for the Wayland tests that runs inside a terminal (foot).

It puts the terminal in raw mode, turns on the terminal's mouse reports
(SGR mode), draws a row of coloured cells at a known place, and writes what
it receives as JSON lines to the file named by --out:
  {"event": "ready"}
  {"event": "enter", "text": "..."}        a line typed, at Return
  {"event": "click", "button": 0, "col": 12, "row": 5}   1-based cells
It exits at Ctrl+D, or when the terminal closes.
"""
import argparse
import json
import os
import re
import sys
import termios
import tty

COLOURS = [(255, 0, 0), (0, 200, 0), (0, 0, 255), (255, 255, 0), (255, 0, 255), (0, 255, 255)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--pattern-row", type=int, default=0, help="draw the coloured cells on this row (1-based)")
    ap.add_argument("--pattern-col", type=int, default=10)
    args = ap.parse_args()
    out = open(args.out, "a", encoding="utf-8")

    def emit(obj):
        out.write(json.dumps(obj, ensure_ascii=False) + "\n")
        out.flush()

    fd = sys.stdin.fileno()
    old = termios.tcgetattr(fd)
    tty.setraw(fd)
    w = sys.stdout.write
    w("\x1b[2J\x1b[H")
    if args.pattern_row:
        w("\x1b[%d;%dH" % (args.pattern_row, args.pattern_col))
        for r, g, b in COLOURS:
            w("\x1b[48;2;%d;%d;%dm    " % (r, g, b))
        w("\x1b[0m")
        w("\x1b[%d;%dH" % (args.pattern_row + 1, args.pattern_col))
        for r, g, b in reversed(COLOURS):
            w("\x1b[48;2;%d;%d;%dm    " % (r, g, b))
        w("\x1b[0m\x1b[1;1H")
    w("\x1b[?1000h\x1b[?1006h")
    # The terminal answers a cursor-position request once it has taken in
    # all that came before: mouse reports are on when the answer is in.
    w("\x1b[6n")
    sys.stdout.flush()
    reply = b""
    while not reply.endswith(b"R"):
        reply += os.read(fd, 1)
    emit({"event": "ready"})
    line = b""
    pending = b""
    mouse = re.compile(rb"\x1b\[<(\d+);(\d+);(\d+)([Mm])")
    try:
        while True:
            data = os.read(fd, 4096)
            if not data:
                break
            pending += data
            while pending:
                m = mouse.match(pending)
                if m:
                    if m.group(4) == b"M":
                        emit({"event": "click", "button": int(m.group(1)), "col": int(m.group(2)),
                              "row": int(m.group(3))})
                    pending = pending[m.end():]
                    continue
                if pending.startswith(b"\x1b"):
                    if len(pending) < 3 or (pending.startswith(b"\x1b[<") and not re.search(rb"[Mm]", pending)):
                        break  # a report still arriving
                    pending = pending[1:]
                    continue
                c = pending[:1]
                pending = pending[1:]
                if c in (b"\r", b"\n"):
                    emit({"event": "enter", "text": line.decode("utf-8", "replace")})
                    line = b""
                elif c == b"\x04":
                    return
                elif c == b"\x7f":
                    line = line[:-1]
                else:
                    line += c
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, old)


if __name__ == "__main__":
    main()
