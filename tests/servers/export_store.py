#!/usr/bin/python3
"""Loopback stand-in of the document export service, backed by a folder.

GET /document/d/<id>/export?format=<format> answers 200 with the bytes of
<root>/<id>.<format>, or 404 when that file does not exist. Served over
HTTPS with the given certificate; prints the port it listens on as the
first line of standard output.

    export_store.py --root DIR --cert server.pem --key server.key [--port 0]
"""
import argparse
import http.server
import os
import ssl
import sys
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        fmt = urllib.parse.parse_qs(url.query).get("format", [""])[0]
        # ["", "document", "d", <id>, "export"]
        if len(parts) != 5 or parts[1:3] != ["document", "d"] or parts[4] != "export" or not fmt:
            return self.reply(400, b"bad request\n")
        name = parts[3] + "." + fmt
        if "/" in name or name.startswith("."):
            return self.reply(400, b"bad request\n")
        try:
            with open(os.path.join(self.server.root, name), "rb") as f:
                body = f.read()
        except OSError:
            return self.reply(404, b"not found\n")
        self.reply(200, body)

    def reply(self, status, body):
        self.send_response(status)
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
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.root = args.root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
