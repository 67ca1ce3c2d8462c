#!/usr/bin/python3
"""Signs a few S3 requests with botocore and prints them as test vectors.

Run with Debian's python3 (python3-botocore):
    /usr/bin/python3 make_sigv4_vectors.py > sigv4_vectors.txt

Each vector is a block of "field: value" lines ended by a blank line:
name, access, secret, region, service, time, method, path, query, one
"header: Name: value" line per header, and the botocore result in
"authorization".
"""
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials

UNSIGNED = "UNSIGNED-PAYLOAD"


class UnsignedPayloadAuth(S3SigV4Auth):
    def _should_sha256_sign_payload(self, request):
        return False


def sign(access, secret, region, service, time, method, host, path, query, headers):
    url = "https://" + host + path + ("?" + query if query else "")
    request = AWSRequest(method=method, url=url, headers=dict(headers))
    request.headers["Host"] = host
    auth = UnsignedPayloadAuth(Credentials(access, secret), service, region)
    request.context["timestamp"] = time
    auth._modify_request_before_signing(request)
    canonical = auth.canonical_request(request)
    signature = auth.signature(auth.string_to_sign(request, canonical), request)
    auth._inject_signature_to_request(request, signature)
    return request


VECTORS = [
    dict(name="put-virtual-hosted", method="PUT", host="docs.acct.r2.cloudflarestorage.com",
         path="/cv/en.pdf", query="x-id=PutObject",
         headers=[("Content-Type", "application/pdf"), ("Content-Length", "1234"),
                  ("Accept-Encoding", "identity"),
                  ("Amz-Sdk-Invocation-Id", "0f5c2f1e-3b8a-4d7e-9c1a-2b3c4d5e6f70"),
                  ("Amz-Sdk-Request", "attempt=1; max=3"),
                  ("User-Agent", "cvsync test"), ("Expect", "100-continue")]),
    dict(name="put-path-style-space-key", method="PUT", host="acct.r2.cloudflarestorage.com",
         path="/My.Bucket/my%20cv/final%20v2.md", query="x-id=PutObject",
         headers=[("Content-Type", "text/markdown; charset=utf-8"), ("Content-Length", "7"),
                  ("Accept-Encoding", "identity"),
                  ("Amz-Sdk-Request", "attempt=2; max=3")]),
    dict(name="put-unicode-key-port", method="PUT", host="bucket-1.acct.localhost:8443",
         path="/r%C3%A9sum%C3%A9/%E2%82%AC%20%28draft%29.docx", query="x-id=PutObject",
         headers=[("Content-Type", "application/octet-stream"), ("Content-Length", "2097152"),
                  ("Accept-Encoding", "identity")]),
    dict(name="get-virtual-hosted", method="GET", host="docs.acct.r2.cloudflarestorage.com",
         path="/", query="list-type=2&prefix=cv%2F", headers=[]),
    dict(name="get-path-style-object", method="GET", host="acct.r2.cloudflarestorage.com",
         path="/a_b/k%2Bplus", query="", headers=[("Range", "bytes=0-9"),
                                                  ("X-Amz-Meta-Note", "  two   spaces  ")]),
]

ACCESS = "AKIDEXAMPLE"
SECRET = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"
TIMES = ["20261216T203000Z", "20260101T000000Z", "20261231T235959Z"]

for i, v in enumerate(VECTORS):
    time = TIMES[i % len(TIMES)]
    request = sign(ACCESS, SECRET, "auto", "s3", time, v["method"], v["host"], v["path"],
                   v["query"], v["headers"])
    print("name:", v["name"])
    print("access:", ACCESS)
    print("secret:", SECRET)
    print("region: auto")
    print("service: s3")
    print("time:", time)
    print("method:", v["method"])
    print("path:", v["path"])
    print("query:", v["query"])
    for name, value in request.headers.items():
        if name != "Authorization":
            print("header: %s: %s" % (name, value))
    print("authorization:", request.headers["Authorization"])
    print()
