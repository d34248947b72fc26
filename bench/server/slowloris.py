#!/usr/bin/env python3
"""Slow clients against an HTTP server while a probe measures a normal request's latency.

slowloris.py HOST PORT [--connections 200] [--seconds 10] [--sources 127.0.2.0/24] [--body BODY]

Each slow client opens a connection from its own loopback source address, sends a request line and
then one header line a second, never finishing; when the server closes it, it connects again. A
probe meanwhile posts BODY on a fresh connection ten times a second from 127.0.0.1 and times the
whole answer. Prints one line: probes, failures, median, p99 and worst milliseconds, and how many
times the slow clients had to reconnect. Only loopback addresses are used.
"""
import argparse
import ipaddress
import selectors
import socket
import sys
import threading
import time


def slow_clients(host, port, count, sources, stop, counters):
    sel = selectors.DefaultSelector()
    conns = {}

    def connect(i):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        try:
            s.bind((str(sources[i % len(sources)]), 0))
        except OSError:
            pass
        try:
            s.connect((host, port))
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            return
        conns[s] = [i, False, 0]
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, i)

    for i in range(count):
        connect(i)
    next_tick = time.monotonic()
    while not stop.is_set():
        for key, events in sel.select(timeout=0.05):
            s = key.fileobj
            state = conns.get(s)
            if state is None:
                continue
            if events & selectors.EVENT_READ:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if not data:
                    sel.unregister(s)
                    s.close()
                    del conns[s]
                    counters["reconnects"] += 1
                    connect(state[0])
                    continue
            if events & selectors.EVENT_WRITE and not state[1]:
                try:
                    s.send(b"POST /zul.php HTTP/1.1\r\nHost: x\r\nContent-Length: 40\r\n")
                    state[1] = True
                    sel.modify(s, selectors.EVENT_READ, state[0])
                except OSError:
                    pass
        now = time.monotonic()
        if now >= next_tick:
            next_tick = now + 1.0
            for s, state in list(conns.items()):
                if state[1]:
                    try:
                        s.send(b"X-Slow-%d: 1\r\n" % state[2])
                        state[2] += 1
                    except OSError:
                        pass
    for s in list(conns):
        s.close()


def probe_once(host, port, body):
    request = (b"POST /zul.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               b"Connection: close\r\nContent-Length: %d\r\n\r\n%s" % (len(body), body))
    start = time.monotonic()
    try:
        with socket.create_connection((host, port), timeout=30) as s:
            s.sendall(request)
            got = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                got += chunk
        ok = got.startswith(b"HTTP/1.1 200")
    except OSError:
        ok = False
    return ok, (time.monotonic() - start) * 1000.0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("host")
    p.add_argument("port", type=int)
    p.add_argument("--connections", type=int, default=200)
    p.add_argument("--seconds", type=float, default=10)
    p.add_argument("--sources", default="127.0.2.0/24")
    p.add_argument("--body", default="method=getleaderboard&game_id=1")
    a = p.parse_args()
    if not ipaddress.ip_address(a.host).is_loopback:
        sys.exit("slowloris.py: only loopback targets")
    sources = [h for h in ipaddress.ip_network(a.sources).hosts() if h.is_loopback]
    stop = threading.Event()
    counters = {"reconnects": 0}
    attacker = threading.Thread(target=slow_clients, args=(a.host, a.port, a.connections, sources, stop, counters))
    if a.connections > 0:
        attacker.start()
        time.sleep(1.5)  # let every slow client connect and start trickling
    times, failures = [], 0
    end = time.monotonic() + a.seconds
    while time.monotonic() < end:
        ok, ms = probe_once(a.host, a.port, a.body.encode())
        times.append(ms)
        failures += not ok
        time.sleep(0.1)
    stop.set()
    if a.connections > 0:
        attacker.join()
    times.sort()
    median = times[len(times) // 2]
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print("probes %d failures %d median_ms %.3f p99_ms %.3f max_ms %.3f reconnects %d"
          % (len(times), failures, median, p99, times[-1], counters["reconnects"]))


if __name__ == "__main__":
    main()
