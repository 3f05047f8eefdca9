"""A loopback model server for the installation's end-to-end tests.

Serves the folder given as its argument, honours "Range: bytes=N-", and logs every request to
"_requests.log" in that folder. "_behaviour.json" maps a path to a list of one-shot actions, the
first of which is used up by the next request for that path:
  "404", "503", "429"  answer with that status
  "corrupt"            serve the file with its first byte changed
  "hang"               send the headers and half the body, then nothing for a minute
Prints the port it listens on, then serves until killed.
"""
import http.server
import json
import os
import sys
import threading
import time

ROOT = os.path.abspath(sys.argv[1])
LOCK = threading.Lock()


def next_action(path):
    with LOCK:
        name = os.path.join(ROOT, "_behaviour.json")
        try:
            with open(name) as f:
                behaviour = json.load(f)
        except (OSError, ValueError):
            return None
        actions = behaviour.get(path) or []
        if not actions:
            return None
        action = actions.pop(0)
        with open(name, "w") as f:
            json.dump(behaviour, f)
        return action


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        range_header = self.headers.get("Range", "")
        with LOCK:
            with open(os.path.join(ROOT, "_requests.log"), "a") as log:
                log.write(f"{self.path} {range_header}\n")
        action = next_action(self.path)
        if action in ("404", "503", "429"):
            body = b"<html>error page</html>"
            self.send_response(int(action))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        local = os.path.normpath(os.path.join(ROOT, self.path.lstrip("/")))
        if not local.startswith(ROOT + os.sep) or not os.path.isfile(local):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(local, "rb") as f:
            data = f.read()
        if action == "corrupt":
            data = bytes([data[0] ^ 0xFF]) + data[1:]
        start = 0
        if range_header.startswith("bytes=") and range_header.endswith("-"):
            start = int(range_header[6:-1])
        if start >= len(data) and start > 0:
            self.send_response(416)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = data[start:]
        self.send_response(206 if start else 200)
        if start:
            self.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if action == "hang":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(60)
            return
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
