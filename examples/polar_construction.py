"""The frozen set of a polar code for the binary-input AWGN channel, constructed by degrading.

polar_construction.m from Python, with orvane.sort and orvane.design_many. Run from anywhere,
with the module orvane installed:

    python3 examples/polar_construction.py [n [design_snr_db [rate [mu]]]]

prints the construction; from Python, with this folder on sys.path,

    from polar_construction import polar_construction
    frozen, order, pe = polar_construction(n=8, design_snr_db=2.0, rate=0.5, mu=32)

returns, for a code of length N = 2**n with k = round(rate * N) information bits: the N - k
frozen bit indices, increasing; all N bit indices from the most reliable bit channel to the least
(error probability increasing, equal ones by index; order[:k], sorted, is the information set);
and pe, pe[i] an upper bound on the MAP error probability of bit channel i. Indices are 0-based
here, 1-based in Octave: the same bit channels. construction() returns everything in one dict.

design_snr_db is Eb/N0 in dB at this rate (inputs +1 and -1, noise sigma = 1 / sqrt(2 rate
10**(design_snr_db / 10))). Bit channel i is the channel of u[i] for the encoder x = u F^(x n),
F = [[1, 0], [1, 1]], decoded by successive cancellation in the order of u, and for Arikan's
x = u B F^(x n) alike (the bit reversal B only reorders x); the bits of i, most significant
first, say which of minus (0) and plus (1) made it at the first level, ..., the last.

The construction (Tal and Vardy, "How to construct polar codes", IEEE Transactions on
Information Theory, 2013) with orvane as the degrading merge: W is the AWGN channel through 1024
fine outputs quantized by orvane to mu cells; at each of the n levels every channel is combined
with itself into its minus and plus channels (mu**2 and 2 mu**2 outputs), each put in
likelihood-ratio order (orvane.sort) and quantized back to its best mu cells, a level's designs
many to a call (orvane.design_many). Each bit channel so found is degraded with respect to the
true one, so its error probability is an upper bound.
"""

import math
import numbers
import sys
import time

import numpy as np

import orvane
from biawgn import biawgn_channel, information


# What a part of a level may hold at once: its combined channels, their sorted copies and their
# dense quantizers (a level at mu = 128 would hold some 32 GB of quantizers).
BUDGET = 2**28


def combine(W):
    """(minus, plus): W combined with itself, both ways, in the output order of polar_combine.m.

    Two uses of W carry x1 = u1 + u2 and x2 = u2 (mod 2), seen as (y1, y2): minus is u1 through
    (y1, y2), u2 unknown; plus is u2 through (y1, y2, u1). Output (y1, y2) is column
    y1 + N y2 (and y1 + N y2 + N**2 u1 for plus)."""
    W0, W1 = W[0], W[1]

    def outer(a, b):
        return np.outer(a, b).ravel(order="F")

    minus = 0.5 * np.vstack([outer(W0, W0) + outer(W1, W1), outer(W1, W0) + outer(W0, W1)])
    plus = 0.5 * np.vstack([np.concatenate([outer(W0, W0), outer(W1, W0)]),
                            np.concatenate([outer(W1, W1), outer(W0, W1)])])
    return minus, plus


def degrade(channels, mu):
    """Each channel with more than mu outputs replaced by its best grouping into mu cells."""
    big = [j for j, C in enumerate(channels) if C.shape[1] > mu]
    sorted_ = [orvane.sort(channels[j])[0] for j in big]
    for j, Ps, (Q, _) in zip(big, sorted_, orvane.design_many(sorted_, mu)):
        z = Q.argmax(axis=0)
        channels[j] = np.vstack([np.bincount(z, Ps[0], mu), np.bincount(z, Ps[1], mu)])
    return channels


def bit_channels(W, n, mu):
    """(pe, mi): the MAP error probability and the information in bits of each of the 2**n bit
    channels on W, each degraded to at most mu outputs (polar_bit_channels.m)."""
    if not (isinstance(n, numbers.Integral) and n >= 0):
        raise ValueError("n must be a nonnegative integer")
    if not (isinstance(mu, numbers.Integral) and mu >= 2):
        raise ValueError("mu must be an integer of at least 2")
    channels = [np.asarray(W, dtype=float)]
    for _ in range(n):
        nxt = [None] * (2 * len(channels))
        cost = np.cumsum([3 * C.shape[1] ** 2 * (32 + 8 * mu) for C in channels])
        first = 0
        while first < len(channels):
            base = cost[first - 1] if first else 0
            last = max(first + 1, int(np.searchsorted(cost, base + BUDGET, side="right")))
            part = range(first, last)
            combined = [C for i in part for C in combine(channels[i])]
            # Channel i's minus and plus are the bit channels 2 i and 2 i + 1 of the next level.
            for i, C in zip([j for i in part for j in (2 * i, 2 * i + 1)], degrade(combined, mu)):
                nxt[i] = C
            first = last
        channels = nxt
    # Sums in order, as Octave's sum adds them.
    pe = np.array([0.5 * np.cumsum(np.minimum(C[0], C[1]))[-1] for C in channels])
    mi = np.array([information(C) for C in channels])
    return pe, mi


def construction(n=8, design_snr_db=2.0, rate=0.5, mu=32):
    """Everything polar_construction.m's R holds, as a dict (indices 0-based)."""
    if not (0 < rate <= 1):
        raise ValueError("rate must be a number above 0 and at most 1")
    if not math.isfinite(design_snr_db):
        raise ValueError("design_snr_db must be a finite real number")
    sigma = 1 / math.sqrt(2 * rate * 10 ** (design_snr_db / 10))
    fine = 1024
    P, _ = biawgn_channel(sigma, fine)
    if mu < fine:
        z = orvane.design(P, mu)[0].argmax(axis=0)
        W = np.vstack([np.bincount(z, P[0], mu), np.bincount(z, P[1], mu)])
    else:
        W = P
    start = time.perf_counter()
    pe, mi = bit_channels(W, n, mu)
    seconds = time.perf_counter() - start
    N = 2**n
    k = round(rate * N)
    order = np.argsort(pe, kind="stable")
    info, frozen = np.sort(order[:k]), np.sort(order[k:])
    return {"n": n, "mu": mu, "snr_db": design_snr_db, "sigma": sigma, "rate": rate, "k": k,
            "IW": information(W), "fine": information(P), "pe": pe, "mi": mi, "order": order,
            "info": info, "frozen": frozen, "bound": float(np.sum(pe[info])), "seconds": seconds}


def polar_construction(n=8, design_snr_db=2.0, rate=0.5, mu=32):
    """(frozen, order, pe) of the code of length 2**n, as polar_construction.m, 0-based."""
    R = construction(n, design_snr_db, rate, mu)
    return R["frozen"], R["order"], R["pe"]


def main(argv):
    defaults = [8, 2.0, 0.5, 32]
    kinds = [int, float, float, int]
    args = [kind(a) for kind, a in zip(kinds, argv)] + defaults[len(argv):]
    R = construction(*args)
    N = 2 ** R["n"]
    print(f"Polar code of length 2^{R['n']} = {N} with {R['k']} information bits "
          f"(rate {R['rate']:g}), designed for")
    print(f"the binary-input AWGN channel at Eb/N0 = {R['snr_db']:g} dB (sigma = {R['sigma']:.4f}).")
    print(f"W: 1024 fine outputs quantized by orvane to mu = {R['mu']} cells, "
          f"I(W) = {R['IW']:.6f} bits")
    print(f"(the fine channel: {R['fine']:.6f}).")
    print(f"Degrading construction: {2 * N - 2} channels combined and quantized to {R['mu']} "
          f"cells in {R['seconds']:.2f} s.")
    print(f"The bit channels pass {np.sum(R['mi']):.4f} bits of the {N * R['IW']:.4f} that 2^n "
          f"uses of W pass.")
    print(f"Information set: the {R['k']} bit channels of smallest error probability; union bound")
    print(f"on the block error of successive cancellation decoding: {R['bound']:.3g}.")
    print("Frozen bit indices (0-based): " + " ".join(str(i) for i in R["frozen"]))


if __name__ == "__main__":
    if len(sys.argv) > 5 or any(a.startswith("-") and not a[1:2].isdigit() for a in sys.argv[1:]):
        print(__doc__)
        sys.exit(2)
    main(sys.argv[1:])
