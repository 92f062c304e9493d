#!/usr/bin/env python3
"""A TCP proxy on 127.0.0.1 that holds every byte for a fixed time in each direction and caps the
rate, standing in for a distant server where the kernel has no network emulation.

    delay_proxy.py TARGET_PORT [--delay-ms 10] [--rate BYTES_PER_SECOND]

Prints the port it listens on, then serves until killed. Each direction of each connection is
delayed by --delay-ms (so 10 ms gives a 20 ms round trip); --rate caps each direction over all
connections together (0: no cap)."""
import argparse
import asyncio
import sys
import time


class Bucket:
    """The rate cap of one direction, shared by all connections."""

    def __init__(self, rate):
        self.rate = rate
        self.free_at = time.monotonic()

    def delay_for(self, n):
        if self.rate <= 0:
            return 0.0
        now = time.monotonic()
        start = max(now, self.free_at)
        self.free_at = start + n / self.rate
        return self.free_at - now


async def pump(reader, writer, delay, bucket):
    queue = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await queue.get()
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        try:
            writer.write_eof()
        except (OSError, RuntimeError):
            pass

    sender = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            # Held for the delay, and no sooner than the cap lets this many bytes through.
            due = time.monotonic() + max(delay, bucket.delay_for(len(data)))
            queue.put_nowait((due, data))
    except (ConnectionError, OSError):
        pass
    queue.put_nowait((0, None))
    try:
        await sender
    except (ConnectionError, OSError):
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("target_port", type=int)
    parser.add_argument("--delay-ms", type=float, default=10.0)
    parser.add_argument("--rate", type=float, default=0.0)
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    up, down = Bucket(args.rate), Bucket(args.rate)

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay, up),
                             pump(server_reader, client_writer, delay, down))
        for w in (client_writer, server_writer):
            w.close()

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
