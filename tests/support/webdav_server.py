#!/usr/bin/python3
"""A small WebDAV-like file server on 127.0.0.1 for the tests of the results' publishing.

webdav_server.py FOLDER [--login USER:PASSWORD] [--full] [--port N]

Takes PUT (a whole file, written into FOLDER), MOVE (Destination, Overwrite: T), DELETE and GET of the
files of FOLDER (so that a browser can open the uploaded page). Prints its port on the first line of
standard output and ends when standard input closes. Every request is appended to FOLDER/../requests.log
as one JSON line; a PUT straight onto a public name (a name not starting with a dot), a MOVE from a file
that is not there, or a body shorter than its Content-Length are written into FOLDER/../violations.log.
With --login every request needs HTTP Basic with that user and password; with --full every PUT is
answered 507 Insufficient Storage.
"""
import base64
import http.server
import json
import os
import sys
import threading
import urllib.parse

folder = os.path.abspath(sys.argv[1])
log_dir = os.path.dirname(folder)
login = None
full = False
port = 0
args = sys.argv[2:]
while args:
    a = args.pop(0)
    if a == "--login":
        login = args.pop(0)
    elif a == "--full":
        full = True
    elif a == "--port":
        port = int(args.pop(0))
lock = threading.Lock()


def record(name, entry):
    with lock, open(os.path.join(log_dir, name), "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def local(path):
    name = urllib.parse.unquote(urllib.parse.urlsplit(path).path)
    parts = [p for p in name.split("/") if p]
    if any(p in (".", "..") for p in parts):
        return None
    return os.path.join(folder, *parts)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", kind="text/plain"):
        self.send_response(code)
        if code == 401:
            self.send_header("WWW-Authenticate", 'Basic realm="vysledky"')
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        if len(data) != length:
            record("violations.log", {"short body": self.path})
        return data

    def allowed(self):
        if login is None:
            return True
        given = self.headers.get("Authorization", "")
        expected = "Basic " + base64.b64encode(login.encode()).decode()
        record("requests.log", {"auth": given == expected, "method": self.command, "path": self.path})
        return given == expected

    def do_PUT(self):
        data = self.body()
        if not self.allowed():
            return self.reply(401)
        target = local(self.path)
        name = os.path.basename(target or "")
        if target is None:
            return self.reply(403)
        if full:
            return self.reply(507)
        if not name.startswith("."):
            record("violations.log", {"PUT onto a public name": self.path})
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
        record("requests.log", {"method": "PUT", "path": self.path, "size": len(data)})
        self.reply(201)

    def do_MOVE(self):
        self.body()
        if not self.allowed():
            return self.reply(401)
        source = local(self.path)
        destination = local(self.headers.get("Destination", ""))
        if source is None or destination is None:
            return self.reply(403)
        if not os.path.isfile(source):
            record("violations.log", {"MOVE of a missing file": self.path})
            return self.reply(404)
        existed = os.path.exists(destination)
        if existed and self.headers.get("Overwrite", "T") != "T":
            return self.reply(412)
        os.replace(source, destination)
        record("requests.log", {"method": "MOVE", "path": self.path,
                                "destination": urllib.parse.urlsplit(self.headers["Destination"]).path})
        self.reply(204 if existed else 201)

    def do_DELETE(self):
        if not self.allowed():
            return self.reply(401)
        target = local(self.path)
        if target and os.path.isfile(target):
            os.remove(target)
        record("requests.log", {"method": "DELETE", "path": self.path})
        self.reply(204)

    def do_GET(self):
        target = local(self.path)
        if target and os.path.isdir(target):
            target = os.path.join(target, "index.html")
        if not target or not os.path.isfile(target):
            return self.reply(404)
        kind = {"html": "text/html; charset=utf-8", "json": "application/json",
                "pdf": "application/pdf"}.get(target.rsplit(".", 1)[-1], "application/octet-stream")
        with open(target, "rb") as f:
            self.reply(200, f.read(), kind)


http.server.ThreadingHTTPServer.allow_reuse_address = True
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
