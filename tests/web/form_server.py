#!/usr/bin/python3
"""A loopback web server for the browser tests.

    form_server.py [--port-file FILE] [--record FILE] [--log FILE]

Binds 127.0.0.1 on a port the system picks, prints "port N" on its first
line (and writes N to FILE when given), and serves until it is terminated:

  /          the form page: title "Kestrix form test", form name="f1" id="f1"
             with the text fields "q" and "name" and a submit button; its
             submit handler (JavaScript) sets document.title to "submitting"
             so a test can see that handlers ran
  /form      the same page
  /other     a second page, title "Kestrix other page", for navigation checks
  /submit    the form's action (GET or POST): records the decoded (UTF-8)
             fields and answers a page titled "Kestrix submitted"; a
             second form "f2" (field "q") posts to /submit?delay=1.5, which
             answers 1.5 s late
  /last      the last recorded fields as JSON ({} before any submission),
             with "method" and "count" (submissions so far)
  /slow      a page whose body takes 1.5 s to arrive (ready-state checks)
  /cached    a page the browser may keep for an hour (ETag, max-age), and
             answers a revalidation with 304 (cache checks)

Every other answer carries Cache-Control: no-store. With --record, every
submission's JSON (as /last gives it) replaces FILE; with --log, every
request appends "METHOD PATH" to FILE, and " conditional" when the browser
asked with If-None-Match or If-Modified-Since.
"""
import argparse
import json
import os
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

FORM_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Kestrix form test</title></head>
<body>
<h1>Kestrix form test</h1>
<form name="f1" id="f1" action="/submit" method="post" accept-charset="utf-8">
  <p><label>q <input type="text" name="q" size="40"></label></p>
  <p><label>name <input type="text" name="name" size="40"></label></p>
  <p><input type="submit" name="go" value="Send"></p>
</form>
<form name="f2" id="f2" action="/submit?delay=1.5" method="post" accept-charset="utf-8">
  <p><label>slow <input type="text" name="q" size="40"></label> <input type="submit" value="Send slowly"></p>
</form>
<form name="item" id="f3" action="/submit" method="post" accept-charset="utf-8">
  <input type="hidden" name="x" value="0"><input type="text" name="x"><input type="text" name="length">
</form>
<p id="events"></p>
<script>
  const f = document.forms["f1"];
  const log = document.getElementById("events");
  for (const el of [f.elements["q"], f.elements["name"]]) {
    el.addEventListener("input", () => { log.textContent += "input:" + el.name + " "; });
    el.addEventListener("change", () => { log.textContent += "change:" + el.name + " "; });
  }
  f.addEventListener("submit", () => { document.title = "submitting"; });
</script>
</body></html>
"""

OTHER_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Kestrix other page</title></head>
<body><h1>The other page</h1></body></html>
"""

DONE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Kestrix submitted</title></head>
<body><h1>Submitted</h1><pre>{}</pre></body></html>
"""


class State:
    lock = threading.Lock()
    last = {}
    count = 0
    record = None
    log = None


def write_file(path, text, append=False):
    if append:
        with open(path, "a", encoding="utf-8") as f:
            f.write(text)
        return
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):  # quiet
        pass

    def send_page(self, body, status=200, ctype="text/html; charset=utf-8"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def record(self, method, query):
        fields = urllib.parse.parse_qs(query, keep_blank_values=True, encoding="utf-8", errors="replace")
        data = {k: v[0] if len(v) == 1 else v for k, v in fields.items()}
        with State.lock:
            State.count += 1
            State.last = dict(data, method=method, count=State.count)
            shown = json.dumps(State.last, ensure_ascii=False)
            if State.record:
                write_file(State.record, shown + "\n")
        self.send_page(DONE_PAGE.format(shown.replace("&", "&amp;").replace("<", "&lt;")))

    def note(self, method, path):
        if not State.log:
            return
        conditional = self.headers.get("If-None-Match") or self.headers.get("If-Modified-Since")
        with State.lock:
            write_file(State.log, f"{method} {path}{' conditional' if conditional else ''}\n", append=True)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        self.note("GET", url.path)
        if url.path in ("/", "/form"):
            self.send_page(FORM_PAGE)
        elif url.path == "/other":
            self.send_page(OTHER_PAGE)
        elif url.path == "/submit":
            self.record("GET", url.query)
        elif url.path == "/last":
            with State.lock:
                self.send_page(json.dumps(State.last, ensure_ascii=False), ctype="application/json; charset=utf-8")
        elif url.path == "/cached":
            etag = '"kestrix-cached-1"'
            if self.headers.get("If-None-Match") == etag:
                self.send_response(304)
                self.send_header("ETag", etag)
                self.send_header("Cache-Control", "max-age=3600")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            data = b"<!DOCTYPE html><html><head><title>Kestrix cached page</title></head><body>cached</body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("ETag", etag)
            self.send_header("Cache-Control", "max-age=3600")
            self.end_headers()
            self.wfile.write(data)
        elif url.path == "/slow":
            head = b"<!DOCTYPE html><html><head><title>Kestrix slow page</title></head><body>"
            tail = b"<p>done</p></body></html>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(head) + len(tail)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(head)
            self.wfile.flush()
            time.sleep(1.5)
            self.wfile.write(tail)
        else:
            self.send_page("<html><head><title>Not found</title></head><body>not found</body></html>", 404)

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        self.note("POST", url.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("ascii", errors="replace") if length else ""
        if url.path == "/submit":
            delay = urllib.parse.parse_qs(url.query).get("delay")
            if delay:
                time.sleep(float(delay[0]))
            self.record("POST", body)
        else:
            self.send_page("not found", 404)


def main():
    parser = argparse.ArgumentParser(description="Loopback form server for the browser tests")
    parser.add_argument("--port-file", help="write the port to this file once listening")
    parser.add_argument("--record", help="write every submission's fields (JSON) to this file")
    parser.add_argument("--log", help="append every request's method and path to this file")
    args = parser.parse_args()
    State.record = args.record
    State.log = args.log
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(f"{port}\n")
        os.replace(tmp, args.port_file)
    print(f"port {port}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
