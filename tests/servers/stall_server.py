#!/usr/bin/python3
"""A TCP server on loopback that stops talking, for transfer limit tests.

    stall_server.py silent   accept connections and never send a byte
    stall_server.py stall    answer each request with a head and the first
                             bytes of a longer body, then send nothing more
    stall_server.py full     never accept, with a backlog that is already
                             full, so that a new connect never completes
    stall_server.py trickle  answer each request with a head, then one byte
                             of the body every 0.2 s
    stall_server.py interim  answer each request with "102 Processing"
                             every 0.2 s, and never with a final answer
    stall_server.py steady   answer each request with a head, then 4 KiB of
                             the body every 0.2 s, without end

Prints its port as the first line of standard output. Connections are held
open until the process ends.
"""
import socket
import sys
import threading
import time

HEAD = (b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
        b"Content-Length: 1000\r\n\r\nfirst bytes")


def serve(conn, mode):
    held = [conn]  # keep the socket referenced, so it stays open
    if mode in ("stall", "trickle", "interim", "steady"):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = conn.recv(4096)
            if not chunk:
                return
            request += chunk
    try:
        if mode == "stall":
            conn.sendall(HEAD)
        elif mode == "trickle":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
            for _ in range(100000):
                conn.sendall(b"x")
                time.sleep(0.2)
        elif mode == "interim":
            while True:
                conn.sendall(b"HTTP/1.1 102 Processing\r\n\r\n")
                time.sleep(0.2)
        elif mode == "steady":
            conn.sendall(b"HTTP/1.1 200 OK\r\n\r\n")
            while True:
                conn.sendall(b"x" * 4096)
                time.sleep(0.2)
    except OSError:
        return  # the client gave up
    threading.Event().wait()
    del held


def main():
    mode = sys.argv[1]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    if mode == "full":
        listener.listen(0)
        queued = []
        for _ in range(3):
            waiting = socket.socket()
            waiting.setblocking(False)
            waiting.connect_ex(("127.0.0.1", port))
            queued.append(waiting)
        print(port, flush=True)
        threading.Event().wait()
    listener.listen(16)
    print(port, flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
