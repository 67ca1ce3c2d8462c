#!/usr/bin/python3
"""Loopback stand-in of the document export service, backed by a folder.

Plays the real service, its good days and its bad ones:

GET /document/d/<id>/export?format=<format> answers, when <root>/<id>.<format>
exists, 307 to https://export-content.localhost:<port>/content/<id>/<format>,
which answers 200 with the file's bytes: a chunked body without a length,
Content-Disposition: attachment with a file name, and the Content-Type of
the format (or the one written in <root>/<id>.<format>.type). A missing file
gets 404 with an HTML page.

<root>/<id>.state, when it exists, overrides that for every format:
    private         302 to the sign-in page on accounts.localhost, which
                    answers 200 text/html (the document is not shared)
    deleted         404 with an HTML page
    throttled       429 with Retry-After and an HTML page
    plain-redirect  307 to the content over plain HTTP

<root>/<id>.<format>.serve, when it exists, shapes the content answer, one
directive a line (<root>/signin.serve likewise shapes the sign-in page):
    gzip            the body gzip-encoded, with Content-Encoding: gzip
    drop <n>        the last <n> bytes of the (encoded) body are not sent,
                    and the framing tells of no more than was sent
    framing <f>     chunked (the default), length (Content-Length) or close
                    (the end of the connection)
    field <line>    a raw field line sent in place of the Content-Type, as
                    written (one that begins with white space folds)
    notype          no Content-Type at all
    trailer <line>  a raw trailer line after a chunked body

While <root>/<id>.<format>.hold exists, the export request waits (at most
60 s), after printing "HOLD <id> <format>".

Served over HTTPS with the given certificate (which must name localhost,
export-content.localhost and accounts.localhost); prints the port it
listens on as the first line of standard output. Plain HTTP is served on a
second port, printed as "plain <port>" on the second line.

    export_store.py --root DIR --cert server.pem --key server.key [--port 0]
"""
import argparse
import gzip
import http.server
import os
import struct
import sys
import threading
import time
import urllib.parse
import zlib

import tls_server

CONTENT_TYPES = {
    "md": "text/markdown; charset=utf-8",
    "txt": "text/plain; charset=utf-8",
    "html": "text/html; charset=utf-8",
    "pdf": "application/pdf",
    "docx": "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "odt": "application/vnd.oasis.opendocument.text",
    "rtf": "application/rtf",
    "epub": "application/epub+zip",
    "zip": "application/zip",
}
HOLD_SECONDS = 60
SLOW_SECONDS = 60
PAGE = "<!DOCTYPE html><html lang=\"en\"><head><title>%s</title></head><body><p>%s</p></body></html>\n"


def page(title, text):
    return (PAGE % (title, text)).encode()


def gzip_bomb(mebibytes):
    """A gzip stream of `mebibytes` MiB of zeros, made in milliseconds: one
    MiB compressed once and flushed so that it stands alone, then repeated.
    Compressing the whole would take long enough under load to trip the
    client's speed limit before the first byte is sent."""
    packer = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    megabyte = bytes(1 << 20)
    block = packer.compress(megabyte) + packer.flush(zlib.Z_FULL_FLUSH)
    crc = 0
    for _ in range(mebibytes):
        crc = zlib.crc32(megabyte, crc)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
    final_empty_block = b"\x03\x00"
    trailer = struct.pack("<II", crc, (mebibytes << 20) & 0xFFFFFFFF)
    return header + block * mebibytes + final_empty_block + trailer


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if url.path.startswith("/v3/signin/"):
            return self.shaped(page("Sign in - Google Accounts", "Sign in to continue to Docs"),
                               "text/html; charset=utf-8", self.read("signin.serve"), "length")
        if len(parts) == 4 and parts[1] == "content":
            return self.content(parts[2], parts[3])
        fmt = urllib.parse.parse_qs(url.query).get("format", [""])[0]
        # ["", "document", "d", <id>, "export"]
        if len(parts) != 5 or parts[1:3] != ["document", "d"] or parts[4] != "export" or not fmt:
            return self.reply(400, b"bad request\n")
        self.export(parts[3], fmt)

    def export(self, doc, fmt):
        name = self.file_name(doc, fmt)
        if name is None:
            return self.reply(400, b"bad request\n")
        self.hold(doc, fmt, name)
        port = self.server.server_address[1]
        state = self.read(doc + ".state")
        state = state.decode().strip() if state is not None else ""
        html = [("Content-Type", "text/html; charset=utf-8")]
        if state == "private":
            back = urllib.parse.quote(self.path, safe="")
            return self.redirect(302, "https://accounts.localhost:%d/v3/signin/identifier?continue=%s" % (port, back))
        if state == "deleted":
            return self.reply(404, page("Google Docs - Page Not Found", "Sorry, the file you have requested does not exist."), html)
        if state in ("trickle", "interim"):
            return self.slowly(state)
        if state == "bomb":
            return self.bomb()
        if state == "throttled":
            return self.reply(429, page("Too Many Requests", "Sorry, too many requests; try again later."),
                              [*html, ("Retry-After", "30")])
        if not os.path.exists(os.path.join(self.server.root, name)):
            return self.reply(404, page("Google Docs - Page Not Found", "Sorry, unable to open the file at this time."), html)
        if state == "plain-redirect":
            return self.redirect(307, "http://localhost:%d/content/%s/%s" % (self.server.plain_port, doc, fmt))
        self.redirect(307, "https://export-content.localhost:%d/content/%s/%s" % (port, doc, fmt))

    def content(self, doc, fmt):
        name = self.file_name(doc, fmt)
        body = self.read(name) if name is not None else None
        if body is None:
            return self.reply(404, b"not found\n")
        content_type = self.read(name + ".type")
        content_type = content_type.decode().strip() if content_type is not None else \
            CONTENT_TYPES.get(fmt.lower(), "application/octet-stream")
        disposition = "attachment; filename=\"%s.%s\"; filename*=UTF-8''%s.%s" % (doc, fmt, doc, fmt)
        self.shaped(body, content_type, self.read(name + ".serve"), "chunked",
                    ["Content-Disposition: " + disposition])

    def shaped(self, body, content_type, serve, framing, fields=()):
        """A 200 answer with `body` as the directives of a .serve file shape it."""
        directives = [line.split(" ", 1) for line in (serve or b"").decode().split("\n") if line]
        directives = [(each[0], each[1] if len(each) > 1 else "") for each in directives]
        head = ["Content-Type: " + content_type]
        if any(word in ("field", "notype") for word, _ in directives):
            head = [value for word, value in directives if word == "field"]
        head += fields
        trailers = [value for word, value in directives if word == "trailer"]
        for word, value in directives:
            if word == "gzip":
                body = gzip.compress(body, mtime=0)
                head.append("Content-Encoding: gzip")
            elif word == "drop":
                body = body[:max(0, len(body) - int(value))]
            elif word == "framing":
                framing = value
        try:
            self.write_shaped(body, head, framing, trailers)
        except OSError:  # the client refused the answer on seeing its head
            self.close_connection = True

    def write_shaped(self, body, head, framing, trailers):
        self.wfile.write(b"HTTP/1.1 200 OK\r\n")
        for line in head:
            self.wfile.write(line.encode() + b"\r\n")
        if framing == "chunked":
            self.wfile.write(b"Transfer-Encoding: chunked\r\n\r\n")
            for start in range(0, len(body), 16384):
                chunk = body[start:start + 16384]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n" + b"".join(t.encode() + b"\r\n" for t in trailers) + b"\r\n")
        elif framing == "length":
            self.wfile.write(b"Content-Length: %d\r\n\r\n%s" % (len(body), body))
        else:
            self.wfile.write(b"Connection: close\r\n\r\n" + body)
            self.close_connection = True

    def slowly(self, state):
        """Trickles a body, or interim answers, until the client gives up
        (at most SLOW_SECONDS)."""
        if state == "trickle":
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
        deadline = time.monotonic() + SLOW_SECONDS
        try:
            while time.monotonic() < deadline:
                self.wfile.write(b"x" if state == "trickle" else b"HTTP/1.1 102 Processing\r\n\r\n")
                self.wfile.flush()
                time.sleep(0.2)
        except OSError:
            pass
        self.close_connection = True

    def bomb(self):
        self.reply(200, gzip_bomb(257), [("Content-Type", "text/markdown"), ("Content-Encoding", "gzip")])

    def hold(self, doc, fmt, name):
        held = os.path.join(self.server.root, name + ".hold")
        if not os.path.exists(held):
            return
        with self.server.print_lock:
            print("HOLD", doc, fmt, flush=True)
        deadline = time.monotonic() + HOLD_SECONDS
        while os.path.exists(held) and time.monotonic() < deadline:
            time.sleep(0.02)

    def file_name(self, doc, fmt):
        name = doc + "." + fmt
        return None if "/" in name or name.startswith(".") else name

    def read(self, name):
        try:
            with open(os.path.join(self.server.root, name), "rb") as f:
                return f.read()
        except OSError:
            return None

    def redirect(self, status, location):
        self.reply(status, page("Moved", "Moved"), [("Location", location), ("Content-Type", "text/html; charset=utf-8")])

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = tls_server.ThreadingHTTPSServer(("127.0.0.1", args.port), Handler, args.cert, args.key)
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print_lock = threading.Lock()
    for each in (server, plain):
        each.daemon_threads = True
        each.root = args.root
        each.plain_port = plain.server_address[1]
        each.print_lock = print_lock
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    with print_lock:
        print(server.server_address[1], flush=True)
        print("plain", plain.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
