#!/usr/bin/python3
"""A scripted HTTPS server for the failure paths of an S3 client.

    s3_fault_server.py --cert server.pem --key server.key --script JSON [--port 0]

JSON is a list of steps, one per request in arrival order; requests beyond
the script get the step given by --otherwise (default: 200, empty body).
A step is an object with:
  "status"      the status to answer (default 200)
  "body"        the response body (default empty); to HEAD only its length
                is told, as Content-Length
  "headers"     extra response headers, an object
  "date_offset" seconds to add to the current time in the Date header
  "close"       true: close the connection without answering

Prints the port as its first line, then for every request one line of
tab-separated fields: "REQUEST", the method, the target, the body length
read, and each request header as "Name: value" in arrival order.
"""
import argparse
import email.utils
import http.server
import json
import sys
import threading
import time

import tls_server


def make_handler(script, otherwise):
    lock = threading.Lock()
    counter = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):
            pass

        def do_PUT(self):
            with lock:
                index = counter[0]
                counter[0] += 1
            step = script[index] if index < len(script) else otherwise
            if step.get("close"):
                self.report(0)
                self.close_connection = True
                return
            length = int(self.headers.get("Content-Length", "0"))
            left = length
            while left > 0:
                chunk = self.rfile.read(min(left, 1 << 16))
                if not chunk:
                    break
                left -= len(chunk)
            self.report(length - left)
            body = step.get("body", "").encode()
            self.send_response_only(step.get("status", 200))
            self.send_header("Server", "fault")
            self.send_header("Date", email.utils.formatdate(
                time.time() + step.get("date_offset", 0), usegmt=True))
            for name, value in step.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        do_GET = do_HEAD = do_PUT

        def report(self, read):
            fields = ["REQUEST", self.command, self.path, str(read)]
            fields += ["%s: %s" % (k, v) for k, v in self.headers.items()]
            print("\t".join(fields), flush=True)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--script", default="[]")
    parser.add_argument("--otherwise", default="{}")
    args = parser.parse_args()
    handler = make_handler(json.loads(args.script), json.loads(args.otherwise))
    server = tls_server.ThreadingHTTPSServer(("127.0.0.1", args.port), handler, args.cert, args.key)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
