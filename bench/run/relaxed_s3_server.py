#!/usr/bin/python3
"""The S3 stand-in of tests/servers/s3_server.py, relaxed for rclone.

rclone (Debian's 1.60, on aws-sdk-go v1) cannot pass the stand-in as it is:
its requests carry "Accept-Encoding: gzip", added by Go's HTTP transport after
signing, which the stand-in folds into its own signature (it signs every
header it receives), and its PutObject has no "x-id=PutObject" query, which
the stand-in requires. This server differs in exactly those two points, as
S3 itself does: the signature is recomputed over the headers that the
client's Authorization declares signed, and a PUT without a query is taken as
PutObject. Everything else (botocore's check, storage, listing, output) is
the stand-in's own code. Same arguments as s3_server.py.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "servers"))
import s3_server  # noqa: E402

strict_authorization = s3_server.expected_authorization
strict_handler = s3_server.make_handler


def declared_authorization(method, host, target, headers, *rest):
    headers = list(headers)
    auth = next((v for k, v in headers if k.lower() == "authorization"), "")
    try:
        signed = set(auth.split("SignedHeaders=", 1)[1].split(",", 1)[0].split(";"))
    except IndexError:
        signed = set()
    kept = [(k, v) for k, v in headers if k.lower() in signed]
    return strict_authorization(method, host, target, kept, *rest)


def relaxed_handler(args, store):
    class Handler(strict_handler(args, store)):
        def address(self):
            bucket, key, query = super().address()
            if self.command == "PUT" and query == "":
                query = "x-id=PutObject"
            return bucket, key, query

    return Handler


s3_server.expected_authorization = declared_authorization
s3_server.make_handler = relaxed_handler

if __name__ == "__main__":
    sys.exit(s3_server.main())
