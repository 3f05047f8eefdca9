"""Loopback HTTPS stand-ins for a deployment's map servers: a place search that answers like
OpenStreetMap's at /search, and 256-pixel z/x/y PNG tiles at /tiles/{z}/{x}/{y}.png.
  map_standins.py CERT KEY   prints the port, logs each request path (and each failed TLS
                             handshake) to stderr, and serves until killed."""
import http.server, json, ssl, struct, sys, zlib, urllib.parse

def png(w, h, pixel):
    raw = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d):
        c = struct.pack(">I", len(d)) + t + d
        return c + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + \
        chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")

def tile(z, x, y):
    # A street grid: pale blocks, white roads every 64 px, a river across some tiles.
    def pixel(px, py):
        if px % 64 < 5 or py % 64 < 5: return (255, 255, 255)
        if (py + 2 * px + y * 7) % 256 < 18 and x % 2 == 0: return (150, 190, 230)
        return (232, 226, 210) if (px // 64 + py // 64 + x + y) % 3 else (200, 225, 190)
    return png(256, 256, pixel)

class H(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *a): pass
    def answer(self, status, body, kind):
        self.send_response(status); self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body))); self.end_headers(); self.wfile.write(body)
    def do_GET(self):
        sys.stderr.write(self.path + "\n"); sys.stderr.flush()
        url = urllib.parse.urlsplit(self.path)
        if url.path.endswith("/search"):
            q = urllib.parse.parse_qs(url.query).get("q", [""])[0]
            body = json.dumps([{"lat": "48.8583701", "lon": "2.2944813", "display_name": q,
                                "address": {"road": "Avenue Gustave Eiffel", "house_number": "5", "city": "Paris"}}])
            return self.answer(200, body.encode(), "application/json")
        parts = url.path.strip("/").split("/")
        if len(parts) == 4 and parts[0] == "tiles" and parts[3].endswith(".png"):
            z, x, y = int(parts[1]), int(parts[2]), int(parts[3][:-4])
            return self.answer(200, tile(z, x, y), "image/png")
        self.answer(404, b"", "text/plain")

class S(http.server.ThreadingHTTPServer):
    def get_request(self):
        try:
            return super().get_request()
        except OSError as e:
            sys.stderr.write("handshake failed: %r\n" % (e,)); sys.stderr.flush()
            raise

s = S(("127.0.0.1", 0), H)
s.daemon_threads = True
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s.socket = ctx.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()
