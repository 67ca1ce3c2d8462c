"""The HTTPS listener the stand-ins share.

A connection ends as it ends with a real server: TLS's close_notify, then
the close. Without it, the end of a body that only the close delimits
cannot be told from a broken connection, and newer TLS libraries refuse it.
A connection whose socket has `abrupt_close` set ends without close_notify,
as a connection that breaks ends.
"""
import http.server
import ssl

# How long the close waits for the client's own close_notify.
CLOSE_SECONDS = 2


class ThreadingHTTPSServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, cert, key):
        super().__init__(address, handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.socket = context.wrap_socket(self.socket, server_side=True)

    def shutdown_request(self, request):
        if not getattr(request, "abrupt_close", False):
            try:
                request.settimeout(CLOSE_SECONDS)
                request.unwrap()  # sends close_notify
            except (OSError, ValueError):
                pass  # the client closed first, or broke off the handshake
        super().shutdown_request(request)
