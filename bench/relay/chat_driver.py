#!/usr/bin/env python3
"""A chat of N participants for counting a Server's calls: N connect to 127.0.0.1:2500
(the Server started with the count N), register, then each sends TEXTS texts, one
write each, and reads until it has every other participant's; then all leave.
Prints the deliveries (texts received, summed over the participants).

    chat_driver.py N TEXTS
"""
import select
import socket
import sys
import time

n, texts = int(sys.argv[1]), int(sys.argv[2])
deadline = time.time() + 60
peers = []
while len(peers) < n:
    try:
        peer = socket.create_connection(("127.0.0.1", 2500))
    except OSError:
        if time.time() > deadline:
            sys.exit("no server on port 2500")
        time.sleep(0.1)   # the server is still starting: nothing to wait on yet
        continue
    peer.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    peer.sendall(b"p%d" % len(peers))
    peers.append(peer)
buffers = {peer: b"" for peer in peers}


def lines_of(peer):
    return buffers[peer].count(b"\n")


def read_until(done):
    while not done():
        ready, _, _ = select.select(peers, [], [], 10)
        if not ready:
            sys.exit("the server stopped relaying")
        for peer in ready:
            data = peer.recv(65536)
            if not data:
                sys.exit("the server closed a connection")
            buffers[peer] += data


read_until(lambda: all(lines_of(p) >= n - 1 for p in peers))   # the rosters: N - 1 lines each
for peer in peers:
    buffers[peer] = b""
for k in range(texts):
    for peer in peers:
        peer.sendall(b"text %d\n" % k)
    read_until(lambda: all(lines_of(p) >= (k + 1) * (n - 1) for p in peers))
print(sum(lines_of(p) for p in peers))
for peer in peers:
    peer.close()
