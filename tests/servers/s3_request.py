#!/usr/bin/python3
"""Sends one signed S3 request to the bucket stand-in (s3_server.py), as
another tool would: to overwrite or delete an object between runs.

    s3_request.py --port PORT --endpoint-host ACCOUNT.localhost --ca CA.pem \
                  --access-key AK --secret SK put BUCKET KEY FILE [CONTENT_TYPE]
    s3_request.py ... delete BUCKET KEY

The request goes path style to 127.0.0.1:PORT. Exits 0 on a 2xx answer;
otherwise prints the answer and exits 1.
"""
import argparse
import datetime
import http.client
import os
import ssl
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from s3_server import UNSIGNED, expected_authorization  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--endpoint-host", required=True)
    parser.add_argument("--ca", required=True)
    parser.add_argument("--access-key", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("operation", choices=["put", "delete"])
    parser.add_argument("bucket")
    parser.add_argument("key")
    parser.add_argument("file", nargs="?")
    parser.add_argument("content_type", nargs="?", default="application/octet-stream")
    args = parser.parse_args()

    host = "%s:%d" % (args.endpoint_host, args.port)
    path = "/%s/%s" % (urllib.parse.quote(args.bucket, safe=""),
                       urllib.parse.quote(args.key, safe="/-_.~"))
    body = b""
    if args.operation == "put":
        method, target = "PUT", path + "?x-id=PutObject"
        with open(args.file, "rb") as f:
            body = f.read()
    else:
        method, target = "DELETE", path + "?x-id=DeleteObject"
    amz_date = datetime.datetime.utcnow().strftime("%Y%m%dT%H%M%SZ")
    headers = [("Host", host), ("X-Amz-Date", amz_date), ("X-Amz-Content-Sha256", UNSIGNED)]
    if method == "PUT":
        headers += [("Content-Type", args.content_type), ("Content-Length", str(len(body)))]
    headers.append(("Authorization", expected_authorization(
        method, host, target, headers, args.access_key, args.secret, "auto", amz_date)))

    context = ssl.create_default_context(cafile=args.ca)
    connection = http.client.HTTPSConnection("127.0.0.1", args.port, context=context, timeout=30)
    connection.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
    for name, value in headers:
        connection.putheader(name, value)
    connection.endheaders(body)
    answer = connection.getresponse()
    text = answer.read()
    connection.close()
    if not 200 <= answer.status < 300:
        print(answer.status, text.decode(errors="replace"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
