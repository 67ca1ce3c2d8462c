#!/usr/bin/python3
"""A stand-in for the document export service, over HTTPS on loopback.

    export_server.py CERT KEY

Prints its port as the first line of standard output, and then the line
"plain <port>" for a second listener that serves the same answers over plain
HTTP. The document ID in
/document/d/<id>/export?format=<format> picks the answer:

    doc         200, a small Markdown text naming the format
    webpage     200, an HTML page as text/html; charset=utf-8
    empty       200, empty body
    big-<n>     200, <n> bytes
    bigz-<n>    200, <n> bytes gzip-encoded (no length of the decoded body)
    gzip        200, gzip-encoded body (when the request accepts gzip)
    gzip-<f>    200, the same gzip-encoded body framed by <f>: length
                (Content-Length), chunked or close (the connection's end)
    gzcut-<f>   200, the same, the gzip stream cut short but framed whole
    gzcrc       200, the same, its gzip checksum damaged
    brotli      200, a body declared as Content-Encoding: br
    pdf, docx   200, a real PDF or docx file, close-delimited
    pdfcut, docxcut  200, the same files broken off, close-delimited
    pdfmid, docxmid  200, the same files without their middle third
    pdfupdate   200, the PDF with an update appended that broke off 10 bytes
                after the first %%EOF, close-delimited
    lengths-<a>-<b>  200, a 20-byte text/plain body with the two fields
                Content-Length: <a> and Content-Length: <b>
    type-<t>    200, a piece of the sign-in page (not a whole page)
                with the Content-Type fields of TYPES[<t>]; trailer: as
                text/markdown, and text/html in a trailer
    page-<t>    200, the whole sign-in page with the Content-Type fields
                of TYPES[<t>]
    headers     200, the request's head as the body
    peer        200, the client's port number: tells connections apart
    missing     404 Not Found
    odd-reason  404 with the reason phrase "Nowhere To Be Seen"
    nocontent   204 No Content
    noloc       302 without Location
    badloc      302 with an unparsable Location
    moved       302 to https://other.localhost:<port>/document/d/headers/...
    cookie      302 setting a cookie, to headers on the same host
    to-plain    302 to headers on the plain HTTP listener
    chain-<n>   302 to chain-<n-1>, relative; chain-0 answers 200
    drop        200 announcing more bytes than it sends, then closes
    close       200, the Markdown text of doc, close-delimited
    abrupt      the same, the connection closed without TLS's close_notify,
                as one that breaks is
"""
import gzip
import http.server
import sys
import threading
import urllib.parse

import export_files
import tls_server

DOC = "# Export\n\nThe document as *{fmt}*, with \"quotes\".\n"
LINES = ("decoded line\n" * 1000).encode()
FILES = {"pdf": export_files.pdf("Jane Doe\nCurriculum vitae"),
         "docx": export_files.docx("Jane Doe\nCurriculum vitae")}
PAGE = b"<!DOCTYPE html><html lang=\"en\"><head><title>Sign in - Google Accounts</title></head></html>\n"
# A piece of a sign-in page, without the tags that begin a page: a web page
# only its Content-Type tells.
PAGE_HEAD = b"<title>Sign in - Google Accounts</title>\n<p>Sign in</p>\n"
# Content-Type fields as sent, raw.
TYPES = {
    "none": [],
    "markdown": [b"Content-Type: text/markdown; charset=utf-8"],
    "two": [b"Content-Type: text/html; charset=utf-8", b"Content-Type: text/markdown"],
    "list": [b"Content-Type: text/html, text/plain"],
    "folded": [b"Content-Type: text/markdown;", b" charset=utf-8, text/html"],
    "spaced": [b"Content-Type : text/html"],
    "upper": [b"CONTENT-TYPE: Text/HTML"],
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body=b"", headers=(), reason=None):
        self.send_response(code, reason)
        if not any(name == "Content-Type" for name, _ in headers):
            self.send_header("Content-Type", "text/plain; charset=utf-8")
        for name, value in headers:
            self.send_header(name, value)
        if code != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def raw(self, head, body, framing="length", trailers=()):
        """A 200 answer written as given: `head` the raw field lines,
        `framing` how the body's end is marked ("none": by `head` alone)."""
        lines = [b"HTTP/1.1 200 OK", *head]
        if framing == "length":
            lines.append(b"Content-Length: %d" % len(body))
        elif framing == "none":
            pass
        elif framing == "chunked":
            lines.append(b"Transfer-Encoding: chunked")
            body = b"%x\r\n%s\r\n0\r\n%s\r\n" % (len(body), body, b"".join(t + b"\r\n" for t in trailers))
        else:
            lines.append(b"Connection: close")
            self.close_connection = True
        self.wfile.write(b"\r\n".join(lines) + b"\r\n\r\n" + body)

    def redirect(self, location, extra=()):
        self.send(302, b"moved\n", [("Location", location), *extra])

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if len(parts) != 5 or parts[:3] != ["", "document", "d"] or parts[4] != "export":
            return self.send(400, b"bad path\n")
        doc = parts[3]
        fmt = urllib.parse.parse_qs(url.query).get("format", [""])[0]
        port = self.server.server_address[1]
        target = lambda d: "/document/d/%s/export?format=%s" % (d, fmt)
        if doc == "doc":
            self.send(200, DOC.format(fmt=fmt).encode())
        elif doc == "webpage":
            page = b"<!DOCTYPE html><html><title>Sign in</title></html>\n"
            self.send(200, page, [("Content-Type", "text/html; charset=utf-8")])
        elif doc == "empty":
            self.send(200)
        elif doc.startswith("big-"):
            self.send(200, b"x" * int(doc[4:]))
        elif doc.startswith("bigz-"):
            body = gzip.compress(b"x" * int(doc[5:]), compresslevel=1)
            self.send(200, body, [("Content-Encoding", "gzip")])
        elif doc == "gzip":
            body = ("decoded line\n" * 1000).encode()
            if "gzip" in self.headers.get("Accept-Encoding", ""):
                self.send(200, gzip.compress(body), [("Content-Encoding", "gzip")])
            else:
                self.send(406, b"gzip wanted\n")
        elif doc.startswith("gzip-") or doc.startswith("gzcut-") or doc == "gzcrc":
            body = gzip.compress(LINES)
            if doc.startswith("gzcut-"):
                body = body[:len(body) * 3 // 5]
            if doc == "gzcrc":
                body = body[:-8] + bytes([body[-8] ^ 0x55]) + body[-7:]
            framing = doc.split("-")[1] if "-" in doc else "length"
            self.raw([b"Content-Type: text/plain", b"Content-Encoding: gzip"], body, framing)
        elif doc == "brotli":
            self.raw([b"Content-Type: text/plain", b"Content-Encoding: br"], b"\x0b\x02\x80text\x03")
        elif doc.removesuffix("cut").removesuffix("mid") in FILES:
            body = FILES[doc.removesuffix("cut").removesuffix("mid")]
            if doc.endswith("cut"):
                body = body[:len(body) * 4 // 5]
            if doc.endswith("mid"):
                body = body[:len(body) // 3] + body[len(body) * 2 // 3:]
            self.raw([b"Content-Type: application/octet-stream"], body, "close")
        elif doc == "pdfupdate":
            body = FILES["pdf"] + b"6 0 obj\n(revision 2)\nendobj\n"
            self.raw([b"Content-Type: application/pdf"], body[:len(FILES["pdf"]) + 10], "close")
        elif doc.startswith("lengths-"):
            first, second = doc.split("-")[1:]
            head = [b"Content-Type: text/plain", b"Content-Length: " + first.encode(),
                    b"Content-Length: " + second.encode()]
            self.raw(head, b"twenty bytes of text", "none")
            self.close_connection = True
        elif doc == "type-trailer":
            self.raw(TYPES["markdown"], PAGE_HEAD, "chunked", [b"Content-Type: text/html"])
        elif doc.startswith("type-"):
            self.raw(TYPES[doc[5:]], PAGE_HEAD)
        elif doc.startswith("page-"):
            self.raw(TYPES[doc[5:]], PAGE)
        elif doc == "peer":
            self.send(200, str(self.client_address[1]).encode())
        elif doc == "headers":
            self.send(200, str(self.headers).encode())
        elif doc == "missing":
            self.send(404, b"no such document\n")
        elif doc == "odd-reason":
            self.send(404, b"no such document\n", reason="Nowhere To Be Seen")
        elif doc == "nocontent":
            self.send(204)
        elif doc == "noloc":
            self.send(302, b"nowhere\n")
        elif doc == "badloc":
            self.redirect("https://exa mple.test:99999/")
        elif doc == "moved":
            self.redirect("https://other.localhost:%d%s" % (port, target("headers")))
        elif doc == "to-plain":
            self.redirect("http://localhost:%d%s" % (self.server.plain_port, target("headers")))
        elif doc == "cookie":
            self.redirect(target("headers"), [("Set-Cookie", "session=secret; Path=/")])
        elif doc.startswith("chain-"):
            left = int(doc[6:])
            if left == 0:
                self.send(200, b"end of chain\n")
            else:
                self.redirect(target("chain-%d" % (left - 1)))
        elif doc in ("close", "abrupt"):
            self.raw([b"Content-Type: text/markdown"], DOC.format(fmt=fmt).encode(), "close")
            if doc == "abrupt" and isinstance(self.server, tls_server.ThreadingHTTPSServer):
                self.request.abrupt_close = True
        elif doc == "drop":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"only the first bytes")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send(500, b"unknown document\n")


def main():
    cert, key = sys.argv[1], sys.argv[2]
    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server = tls_server.ThreadingHTTPSServer(("127.0.0.1", 0), Handler, cert, key)
    for each in (plain, server):
        each.daemon_threads = True
        each.plain_port = plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    print("plain", plain.plain_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
