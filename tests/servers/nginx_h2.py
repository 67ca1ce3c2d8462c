#!/usr/bin/python3
"""Runs nginx with HTTP/2 over TLS on a free loopback port, for tests.

    nginx_h2.py CERT KEY

Prints the port as the first line of standard output once nginx accepts
connections, and stops nginx when it is itself terminated. Answers:

    /document/d/protocol/export   200, the protocol of the request
    /document/d/gzip/export       200, "decoded line\n" a thousand times,
                                  gzip-encoded, with its Content-Length
    /document/d/gzcut/export      200, the same with the gzip stream cut
                                  short, and the Content-Length of the cut
    anything else                 404
"""
import gzip
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

CONFIG = """
daemon off;
master_process off;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{ worker_connections 64; }}
http {{
  access_log off;
  client_body_temp_path {dir}/body;
  proxy_temp_path {dir}/proxy;
  fastcgi_temp_path {dir}/fastcgi;
  uwsgi_temp_path {dir}/uwsgi;
  scgi_temp_path {dir}/scgi;
  server {{
    listen 127.0.0.1:{port} ssl{listen_http2};{http2_directive}
    ssl_certificate {cert};
    ssl_certificate_key {key};
    location = /document/d/protocol/export {{
      default_type text/plain;
      return 200 "$server_protocol\\n";
    }}
    location = /document/d/gzip/export {{
      alias {dir}/whole.gz;
      types {{ }}
      default_type text/plain;
      add_header Content-Encoding gzip;
    }}
    location = /document/d/gzcut/export {{
      alias {dir}/cut.gz;
      types {{ }}
      default_type text/plain;
      add_header Content-Encoding gzip;
    }}
    location / {{ return 404; }}
  }}
}}
"""


# nginx lives in /usr/sbin, which is not on an ordinary user's PATH.
NGINX = shutil.which("nginx", path=os.environ.get("PATH", os.defpath) + ":/usr/sbin") or "nginx"


def http2_config():
    """HTTP/2 as this nginx wants it said: from 1.25.1 on by the directive
    `http2 on`, which deprecates the parameter of `listen` that older ones
    know only."""
    banner = subprocess.run([NGINX, "-v"], capture_output=True, text=True).stderr
    found = re.search(r"nginx/(\d+)\.(\d+)\.(\d+)", banner)
    if found and tuple(map(int, found.groups())) >= (1, 25, 1):
        return {"listen_http2": "", "http2_directive": "\n    http2 on;"}
    return {"listen_http2": " http2", "http2_directive": ""}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def main():
    cert, key = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        port = free_port()
        whole = gzip.compress(b"decoded line\n" * 1000)
        for name, body in (("whole.gz", whole), ("cut.gz", whole[:len(whole) * 3 // 5])):
            with open(os.path.join(work, name), "wb") as f:
                f.write(body)
        with open(os.path.join(work, "nginx.conf"), "w") as conf:
            conf.write(CONFIG.format(dir=work, port=port, cert=cert, key=key, **http2_config()))
        nginx = subprocess.Popen([NGINX, "-p", work, "-e", work + "/error.log",
                                  "-c", work + "/nginx.conf"])
        signal.signal(signal.SIGTERM, lambda *_: nginx.terminate())
        for _ in range(100):  # up to ten seconds
            if nginx.poll() is not None:
                sys.exit("nginx ended early")
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.1)
        print(port, flush=True)
        nginx.wait()


if __name__ == "__main__":
    main()
