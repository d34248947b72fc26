#!/usr/bin/env python3
"""Floods gravanta-server from many loopback source addresses, as an attacker with many
addresses would, and measures what a normal player sees meanwhile.

  flood.py logins PORT --account NAME --password PW [--addresses 100] [--seconds 30]
      Each attacker address sends wrong-password logins at its allowance (its burst at once,
      then one each --every seconds), each for a name of its own; a normal player logs in to
      NAME with its password once a second from an address of its own. Prints the player's
      login latency (median, 95th percentile, max) and the attackers' statuses.
  flood.py guests PORT [--addresses 200000] [--account NAME --token T]
      Each attacker address starts one new guest; a normal player starts a guest from a fresh
      address afterwards, and an unrelated account (when given) reports a score once a second
      during the flood. Prints the statuses, the account's report latency and the rate.

Addresses are 127.A.B.C with A from 16 up; the kernel accepts any of 127.0.0.0/8 as a source.
"""
import argparse
import asyncio
import statistics
import time
import urllib.parse


def attacker_address(i):
    return "127.%d.%d.%d" % (16 + i // 65024, (i // 254) % 256, 1 + i % 254)


async def post(port, source, body, conn=None):
    """One POST /zul.php from `source`; returns (status, seconds, connection to reuse)."""
    start = time.monotonic()
    try:
        if conn is None:
            conn = await asyncio.open_connection("127.0.0.1", port, local_addr=(source, 0))
        reader, writer = conn
        data = body.encode()
        writer.write(b"POST /zul.php HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     b"Content-Length: %d\r\n\r\n%s" % (len(data), data))
        await writer.drain()
        head = await reader.readuntil(b"\r\n\r\n")
        status = int(head.split(b" ", 2)[1])
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        await reader.readexactly(length)
        if b"connection: close" in head.lower():
            writer.close()
            conn = None
        return status, time.monotonic() - start, conn
    except (OSError, asyncio.IncompleteReadError, ValueError, IndexError):
        if conn is not None:
            conn[1].close()
        return -1, time.monotonic() - start, None


def guest_name(i):
    """The game's guest form: guest, six digits, four letter-digit pairs from fixed letter sets."""
    letters = ("abcdef", "ghijkl", "mnopqr", "stuvwz")
    tail = ""
    for k, group in enumerate(letters):
        tail += group[(i >> (3 * k)) % 6] + str((i // 7 ** k) % 10)
    return "guest%06d%s" % (i % 1000000, tail)


def form(**pairs):
    return urllib.parse.urlencode(pairs)


def summary(name, seconds):
    if not seconds:
        print("%s: no answers" % name)
        return
    ms = sorted(s * 1000 for s in seconds)
    p95 = ms[min(len(ms) - 1, int(round(0.95 * (len(ms) - 1))))]
    print("%s: n=%d median=%.0f ms p95=%.0f ms max=%.0f ms" % (name, len(ms), statistics.median(ms), p95, ms[-1]))


async def logins(args):
    statuses = {}
    stop = time.monotonic() + args.seconds

    async def one(address, name):
        status, _, conn = await post(args.port, address, form(method="login", username=name, password="guess"))
        if conn:
            conn[1].close()
        statuses[status] = statuses.get(status, 0) + 1

    pending = set()

    async def attacker(i):
        address = attacker_address(i)
        name = "victim%d" % i
        await asyncio.gather(*(one(address, name) for _ in range(args.burst)))
        while time.monotonic() < stop:
            await asyncio.sleep(args.every)
            task = asyncio.ensure_future(one(address, name))
            pending.add(task)
            task.add_done_callback(pending.discard)

    player = []

    async def normal():
        # Many players, each logging in once: a fresh address each second.
        await asyncio.sleep(1)
        n = 0
        while time.monotonic() < stop:
            n += 1
            status, seconds, conn = await post(args.port, "127.10.%d.%d" % (n // 254, 1 + n % 254),
                                               form(method="login", username=args.account, password=args.password))
            if conn:
                conn[1].close()
            player.append((status, seconds))
            await asyncio.sleep(1)

    await asyncio.gather(normal(), *(attacker(i) for i in range(args.addresses)))
    if pending:
        await asyncio.wait(pending, timeout=30)
    ok = [s for st, s in player if st == 200]
    print("attackers: %d addresses, statuses %s" % (args.addresses, dict(sorted(statuses.items()))))
    print("player logins: %d of %d answered 200" % (len(ok), len(player)))
    summary("player login", [s for _, s in player])


async def guests(args):
    statuses = {}
    done = asyncio.Event()
    account = []

    async def reporter():
        if not args.account:
            return
        score = 1
        while not done.is_set():
            score += 1
            status, seconds, conn = await post(args.port, "127.9.0.2", form(method="sendscore", game_id="1",
                                               username=args.account, token=args.token, score=str(score), os="6"))
            if conn:
                conn[1].close()
            account.append((status, seconds))
            await asyncio.sleep(1)

    async def flood():
        sem = asyncio.Semaphore(args.parallel)
        start = time.monotonic()

        async def one(i):
            async with sem:
                name = guest_name(i)
                status, _, conn = await post(args.port, attacker_address(i), form(method="sendscore", game_id="1",
                                             username=name, token="nomad", score="1", os="6"))
                if conn:
                    conn[1].close()
                statuses[status] = statuses.get(status, 0) + 1

        await asyncio.gather(*(one(i) for i in range(args.addresses)))
        took = time.monotonic() - start
        print("flood: %d addresses in %.1f s, statuses %s" % (args.addresses, took, dict(sorted(statuses.items()))))
        done.set()

    await asyncio.gather(flood(), reporter())
    status, seconds, _ = await post(args.port, "127.9.0.3", form(method="sendscore", game_id="1", username="guest251226a1g2m3s4",
                                     token="nomad", score="5", os="6"))
    print("a new player's first guest report after the flood: %d (%.0f ms)" % (status, seconds * 1000))
    if account:
        print("account reports: statuses %s" % sorted({st for st, _ in account}))
        summary("account report", [s for _, s in account])


def main():
    p = argparse.ArgumentParser()
    p.add_argument("mode", choices=["logins", "guests"])
    p.add_argument("port", type=int)
    p.add_argument("--addresses", type=int)
    p.add_argument("--seconds", type=float, default=30)
    p.add_argument("--burst", type=int, default=10)
    p.add_argument("--every", type=float, default=2.0)
    p.add_argument("--parallel", type=int, default=256)
    p.add_argument("--account")
    p.add_argument("--password")
    p.add_argument("--token")
    args = p.parse_args()
    if args.addresses is None:
        args.addresses = 100 if args.mode == "logins" else 200000
    asyncio.run(logins(args) if args.mode == "logins" else guests(args))


if __name__ == "__main__":
    main()
