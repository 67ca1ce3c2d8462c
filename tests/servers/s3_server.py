#!/usr/bin/python3
"""An S3 bucket stand-in over HTTPS that stores objects on disk.

Every request must carry a Signature Version 4 Authorization that botocore,
recomputing it from the request as received, agrees with; otherwise the
answer is 403 SignatureDoesNotMatch with an S3 XML error body. Buckets are
addressed virtual-hosted (BUCKET.ENDPOINT_HOST) or path style
(ENDPOINT_HOST/BUCKET/KEY).

    s3_server.py --port 0 --dir STORAGE --access-key AK --secret SK \
                 --endpoint-host ACCOUNT.localhost --cert server.pem --key server.key

Answers PutObject, HeadObject, GetObject and DeleteObject as S3 does: the
ETag of an object is the MD5 of its bytes in quotes, a HEAD of a missing
object is a 404 without a body, a GET of one a 404 NoSuchKey, and a DELETE
204 whether or not the object was there. s3_request.py sends such requests
signed, to change or drop an object between runs of a client.

Prints the listening port as its first line, then one tab-separated line
per request: "REQUEST", method, host, target, the Expect header ("-" when
absent), status, the client's port; and after each stored object: "STORED", bucket, key,
size, content type, SHA-256 of the body. STORAGE/index.json lists the
stored objects; so does GET /_objects (unsigned), as JSON. Every version
ever stored is kept as STORAGE/versions/<SHA-256>.

While STORAGE/.multipart-etag.<key> exists, the object under that key has
the ETag of a one-part multipart upload, "<MD5 of the part's MD5>-1", which
is not the MD5 of its bytes.

Plays a lost answer: while STORAGE/.after-store.<key> exists, a PutObject of
that key is stored, and then
    swallow  the connection is closed without an answer;
    hold     "HELD", bucket, key is printed and the answer waits while the
             file exists (at most 60 s).

Plays a clock of its own: while STORAGE/.clock-offset holds a number of
seconds, the store's time is that far ahead of the machine's (behind, when
negative), in the Date of its answers and in its check of request times.
"""
import argparse
import datetime
import hashlib
import http.server
import json
import os
import sys
import tempfile
import threading
import time
import urllib.parse
from xml.sax.saxutils import escape

from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

import tls_server

UNSIGNED = "UNSIGNED-PAYLOAD"
HOLD_SECONDS = 60
MAX_SKEW = datetime.timedelta(minutes=15)


class UnsignedPayloadAuth(S3SigV4Auth):
    def _should_sha256_sign_payload(self, request):
        return False


def expected_authorization(method, host, target, headers, access, secret, region, amz_date):
    """What botocore signs for this request, from the headers as received."""
    request = AWSRequest(method=method, url="https://" + host + target)
    for name, value in headers:
        lname = name.lower()
        # A zero Content-Length is left out of the signature by S3 clients.
        if lname == "authorization" or (lname == "content-length" and value.strip() == "0"):
            continue
        request.headers[name] = value
    auth = UnsignedPayloadAuth(Credentials(access, secret), "s3", region)
    request.context["timestamp"] = amz_date
    auth._modify_request_before_signing(request)
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    auth._inject_signature_to_request(request, signature)
    return request.headers["Authorization"]


OUTPUT_LOCK = threading.Lock()


def emit(*fields):
    """One tab-separated output line, whole: handler threads run at once."""
    line = "\t".join(str(f) for f in fields) + "\n"
    with OUTPUT_LOCK:
        sys.stdout.write(line)
        sys.stdout.flush()


class Store:
    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.index_path = os.path.join(directory, "index.json")
        self.objects = {}
        if os.path.exists(self.index_path):
            with open(self.index_path) as f:
                for entry in json.load(f):
                    self.objects[(entry["bucket"], entry["key"])] = entry

    def listing(self):
        with self.lock:
            return sorted(self.objects.values(), key=lambda e: (e["bucket"], e["key"]))

    def get(self, bucket, key):
        with self.lock:
            return self.objects.get((bucket, key))

    def path(self, entry):
        return os.path.join(self.directory, entry["file"])

    def save_index(self):
        """Writes index.json; the caller holds the lock."""
        with open(self.index_path + ".tmp", "w") as f:
            json.dump(sorted(self.objects.values(), key=lambda e: (e["bucket"], e["key"])),
                      f, indent=1)
        os.replace(self.index_path + ".tmp", self.index_path)

    def delete(self, bucket, key):
        with self.lock:
            if self.objects.pop((bucket, key), None) is not None:
                self.save_index()

    def put(self, bucket, key, content_type, reader, length):
        digest = hashlib.sha256()
        md5 = hashlib.md5()
        fd, tmp = tempfile.mkstemp(dir=self.directory, prefix=".upload-")
        with os.fdopen(fd, "wb") as out:
            left = length
            while left > 0:
                chunk = reader.read(min(left, 1 << 20))
                if not chunk:
                    os.unlink(tmp)
                    raise ConnectionError("body ended early")
                out.write(chunk)
                digest.update(chunk)
                md5.update(chunk)
                left -= len(chunk)
        sha = digest.hexdigest()
        name = hashlib.sha256((bucket + "\0" + key).encode()).hexdigest()
        versions = os.path.join(self.directory, "versions")
        os.makedirs(versions, exist_ok=True)
        if not os.path.exists(os.path.join(versions, sha)):
            os.link(tmp, os.path.join(versions, sha))
        os.replace(tmp, os.path.join(self.directory, name))
        entry = {"bucket": bucket, "key": key, "size": length, "content_type": content_type,
                 "sha256": sha, "md5": md5.hexdigest(), "file": name}
        with self.lock:
            self.objects[(bucket, key)] = entry
            self.save_index()
        return entry

    def etag(self, entry):
        if os.path.exists(os.path.join(self.directory, ".multipart-etag." + entry["key"])):
            part = hashlib.md5(bytes.fromhex(entry["md5"])).hexdigest()
            return '"%s-1"' % part
        return '"%s"' % entry["md5"]


def clock_offset(directory):
    """The seconds that the store's clock is ahead of the machine's."""
    try:
        with open(os.path.join(directory, ".clock-offset")) as f:
            return float(f.read().strip())
    except (OSError, ValueError):
        return 0.0


def make_handler(args, store):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *a):
            pass

        def date_time_string(self, timestamp=None):
            if timestamp is None:
                timestamp = time.time() + clock_offset(args.dir)
            return super().date_time_string(timestamp)

        def report(self, status):
            emit("REQUEST", self.command, self.headers.get("Host", ""), self.path,
                 self.headers.get("Expect", "-"), status, self.client_address[1])

        def send_error_xml(self, status, code, message, keep_alive=False):
            body = ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>%s</Code>"
                    "<Message>%s</Message><RequestId>stand-in-req</RequestId>"
                    "<HostId>stand-in-host</HostId></Error>" % (code, escape(message))).encode()
            self.report(status)
            self.send_response(status)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("x-amz-request-id", "stand-in-req")
            if not keep_alive:
                # The body of a refused upload is not read: end the connection.
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def refusal(self):
            """The reason to refuse the request, or None when it is signed right."""
            auth = self.headers.get("Authorization", "")
            amz_date = self.headers.get("X-Amz-Date", "")
            try:
                scope = auth.split("Credential=", 1)[1].split(",", 1)[0].split("/")
                access, region = scope[0], scope[2]
                when = datetime.datetime.strptime(amz_date, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
            except (IndexError, ValueError):
                return 403, "AccessDenied", "Missing or malformed authorization"
            if access != args.access_key:
                return 403, "InvalidAccessKeyId", "The access key ID you provided does not exist"
            now = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=clock_offset(args.dir))
            if abs(now - when) > MAX_SKEW:
                return 403, "RequestTimeTooSkewed", "The difference between the request time and the current time is too large."
            if self.headers.get("X-Amz-Content-Sha256") != UNSIGNED:
                return 400, "InvalidRequest", "x-amz-content-sha256 must be UNSIGNED-PAYLOAD"
            want = expected_authorization(self.command, self.headers.get("Host", ""), self.path,
                                          self.headers.items(), args.access_key, args.secret,
                                          region, amz_date)
            if want != auth:
                return 403, "SignatureDoesNotMatch", "The request signature we calculated does not match the signature you provided."
            return None

        def handle_expect_100(self):
            # Judge the headers before the body is sent, as S3 does.
            refused = self.refusal()
            if refused:
                self.send_error_xml(*refused)
                return False
            self.checked = True
            return super().handle_expect_100()

        def address(self):
            host = self.headers.get("Host", "").rsplit(":", 1)[0]
            target = urllib.parse.urlsplit(self.path)
            path = target.path
            if host != args.endpoint_host and host.endswith("." + args.endpoint_host):
                bucket = host[: -len(args.endpoint_host) - 1]
                key = path[1:]
            else:
                _, bucket, key = path.split("/", 2) if path.count("/") >= 2 else ("", path[1:], "")
                bucket = urllib.parse.unquote(bucket)
            return bucket, urllib.parse.unquote(key), target.query

        def signed_object(self, query):
            """The object's bucket and key when the request is signed right
            and has the query `query`; otherwise None, after the answer."""
            refused = self.refusal()
            if refused:
                self.send_error_xml(*refused)
                return None
            bucket, key, got = self.address()
            if got != query or not key:
                self.send_error_xml(400, "InvalidRequest", "unexpected request")
                return None
            return bucket, key

        def do_HEAD(self):
            self.read_object(with_body=False)

        def do_GET(self):
            if self.path == "/_objects":
                body = json.dumps(store.listing(), indent=1).encode()
                self.report(200)
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
            self.read_object(with_body=True)

        def read_object(self, with_body):
            found = self.signed_object("x-id=GetObject" if with_body else "")
            if found is None:
                return
            entry = store.get(*found)
            if entry is None:
                self.send_error_xml(404, "NoSuchKey", "The specified key does not exist.",
                                    keep_alive=True)
                return
            self.report(200)
            self.send_response(200)
            self.send_header("Content-Type", entry["content_type"])
            self.send_header("Content-Length", str(entry["size"]))
            self.send_header("ETag", store.etag(entry))
            self.send_header("x-amz-request-id", "stand-in-req")
            self.end_headers()
            if with_body:
                with open(store.path(entry), "rb") as f:
                    while True:
                        chunk = f.read(1 << 16)
                        if not chunk:
                            break
                        self.wfile.write(chunk)

        def do_DELETE(self):
            found = self.signed_object("x-id=DeleteObject")
            if found is None:
                return
            store.delete(*found)
            self.report(204)
            self.send_response(204)
            self.send_header("x-amz-request-id", "stand-in-req")
            self.end_headers()

        def do_PUT(self):
            if not getattr(self, "checked", False):
                refused = self.refusal()
                if refused:
                    self.send_error_xml(*refused)
                    return
            self.checked = False
            bucket, key, query = self.address()
            if query != "x-id=PutObject" or not key:
                self.send_error_xml(400, "InvalidRequest", "expected PutObject")
                return
            if "Transfer-Encoding" in self.headers or "Content-Length" not in self.headers:
                self.send_error_xml(411, "MissingContentLength", "You must provide the Content-Length HTTP header.")
                return
            entry = store.put(bucket, key, self.headers.get("Content-Type", ""), self.rfile,
                              int(self.headers["Content-Length"]))
            self.report(200)
            emit("STORED", bucket, key, entry["size"], entry["content_type"], entry["sha256"])
            if not self.answer_after_store(bucket, key):
                return
            self.send_response(200)
            self.send_header("ETag", store.etag(entry))
            self.send_header("x-amz-request-id", "stand-in-req")
            self.send_header("Content-Length", "0")
            self.end_headers()

        def answer_after_store(self, bucket, key):
            """False when the answer to a stored object is to be lost."""
            control = os.path.join(args.dir, ".after-store." + key)
            try:
                with open(control) as f:
                    action = f.read().strip()
            except OSError:
                return True
            if action == "swallow":
                self.close_connection = True
                return False
            if action == "hold":
                emit("HELD", bucket, key)
                deadline = time.monotonic() + HOLD_SECONDS
                while os.path.exists(control) and time.monotonic() < deadline:
                    time.sleep(0.02)
            return True

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--access-key", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("--endpoint-host", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    server = tls_server.ThreadingHTTPSServer(("127.0.0.1", args.port),
                                             make_handler(args, Store(args.dir)), args.cert, args.key)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
