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
    listen 127.0.0.1:{port} ssl http2;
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
            conf.write(CONFIG.format(dir=work, port=port, cert=cert, key=key))
        nginx = subprocess.Popen(["nginx", "-p", work, "-e", work + "/error.log",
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
