"""What optimal quantization buys on a binary-input AWGN channel: the worked example from Python.

Run from anywhere, with the module orvane installed:  python3 examples/biawgn.py

The channel of biawgn_channel.m: inputs +1 and -1, Gaussian noise of standard deviation
sigma = 0.8, the output cut into N = 1024 fine bins in likelihood-ratio order. For K = 2, 4, 8, 16
and 32 cells it prints I(X;Z) of orvane's optimal quantizer (its mi, which carries 1e-15 for each
cell), I(X;Z) of the uniform quantizer with K cells (each N/K consecutive fine bins), and I(X;Y)
of the fine channel; then the optimal cell boundaries on the output axis for the smaller K. All
informations are in bits, the input equally likely.
"""

import math

import numpy as np

import orvane


def biawgn_channel(sigma, n):
    """P (2 x n) and the n + 1 bin edges of the channel: uniform bins on [-A, A] with
    A = 1 + 4 sigma, the outer two open; row 0 for the input sent as +1, row 1 its mirror."""
    a = 1 + 4 * sigma
    half = np.linspace(0, a, n // 2 + 1)
    edges = np.concatenate([-half[:0:-1], half])
    edges[0], edges[-1] = -np.inf, np.inf
    # Bin masses from whichever Gaussian tail keeps them accurate: the lower tail below the
    # mean, the upper tail above it.
    u = (edges - 1) / sigma
    erfc = np.vectorize(math.erfc)
    lower = 0.5 * erfc(-u / math.sqrt(2))
    upper = 0.5 * erfc(u / math.sqrt(2))
    p = np.diff(lower)
    above = u[:-1] >= 0
    p[above] = upper[:-1][above] - upper[1:][above]
    return np.vstack([p, p[::-1]]), edges


def information(P):
    """I(X;Y) in bits of a channel P (2 x n) with equally likely inputs; 0 log 0 counts as 0."""
    py = 0.5 * (P[0] + P[1])
    with np.errstate(divide="ignore", invalid="ignore"):
        t = 0.5 * P * np.log2(P / py)
    return float(np.sum(np.where(P == 0, 0.0, t)))


def main():
    sigma, n, ks = 0.8, 1024, [2, 4, 8, 16, 32]
    P, edges = biawgn_channel(sigma, n)
    fine = information(P)
    a = edges[-2] + (edges[2] - edges[1])
    print(f"Binary-input AWGN channel: inputs +1 and -1, noise sigma = {sigma:g},")
    print(f"seen through N = {n} outputs in likelihood-ratio order (uniform bins on "
          f"[{-a:g}, {a:g}],\nthe outer two open).\n")
    print("   K   I(X;Z) orvane   I(X;Z) uniform   I(X;Y) fine")
    boundaries = {}
    for k in ks:
        _, mi = orvane.design(P, k)
        b = orvane.cells(P, k)
        boundaries[k] = edges[b[1:-1]]
        # Output y (from 1) goes to uniform cell ceil(y K / n).
        z = (np.arange(1, n + 1) * k + n - 1) // n - 1
        uniform = np.vstack([np.bincount(z, P[0], k), np.bincount(z, P[1], k)])
        print(f"{k:4d}   {mi:13.6f}   {information(uniform):14.6f}   {fine:11.6f}")
    print("\nOptimal cell boundaries on the output axis:")
    for k in ks:
        if k <= 8:
            print(f"  K = {k}: " + "".join(f" {e:+.3f}" for e in boundaries[k]))


if __name__ == "__main__":
    main()
