"""The Python module's costs: its time per call on small designs (against bench/call_bench's
direct C++ calls of the same designs) and two threads designing at once against one.

Run with the module installed: python bench/python_bench.py
"""

import threading
import time
import timeit

import numpy as np

import orvane


def awgn(n, sigma=0.8, width=3.0):
    """bench/channels.h's channel: n equal bins over [-width, width] plus the two tails."""
    from math import erfc, inf, sqrt

    def below(x):
        return 0.5 * erfc(-(x - 1.0) / (sigma * sqrt(2.0)))

    p0 = [below(width * (2 * (y + 1) / n - 1) if y < n - 1 else inf)
          - below(-width + 2 * width * y / n if y > 0 else -inf) for y in range(n)]
    return np.array([p0, p0[::-1]])


def per_call():
    cases = [("N=4 K=2", np.array([[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]]), 2),
             ("N=64 K=4", awgn(64), 4)]
    print("time per call (best of 7 runs of 20000 calls):")
    for name, P, k in cases:
        for label, call in (("design", lambda: orvane.design(P, k)),
                            ("cells", lambda: orvane.cells(P, k)),
                            ("_orvane.design", lambda: orvane._orvane.design(P, k, None))):
            best = min(timeit.repeat(call, number=20000, repeat=7)) / 20000
            print(f"  {name:9s} {label:15s} {best * 1e6:8.2f} us")


def two_threads(n=3000, k=16, designs=8):
    P = np.random.default_rng(1).random((2, n))  # out of likelihood-ratio order: the table path

    def work(count):
        for _ in range(count):
            orvane.design(P, k, threads=1)

    start = time.perf_counter()
    work(designs)
    one = time.perf_counter() - start
    workers = [threading.Thread(target=work, args=(designs // 2,)) for _ in range(2)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    two = time.perf_counter() - start
    print(f"{designs} designs of N={n} K={k} (threads=1 each): one Python thread {one:.3f} s, "
          f"two threads {two:.3f} s: {designs / one:.2f} and {designs / two:.2f} designs/s, "
          f"x{one / two:.2f}")


if __name__ == "__main__":
    per_call()
    two_threads()
