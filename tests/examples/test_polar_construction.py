"""examples/polar_construction.py: its parts, what it returns, and Octave's frozen set for the same code."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
sys.path.insert(0, str(EXAMPLES))

import polar_construction as pc  # noqa: E402
from biawgn import biawgn_channel, information  # noqa: E402


def bsc(p):
    return np.array([[1 - p, p], [p, 1 - p]])


def map_error(C):
    return 0.5 * np.minimum(C[0], C[1]).sum()


def test_combine_keeps_what_two_uses_pass():
    # On a binary symmetric channel minus errs with probability 2p(1-p) and plus with p; on any
    # channel each row is a distribution again and the two pass what two uses of W pass. The
    # order of the outputs is polar_combine.m's (checked whole against Octave below).
    for p in [0.01, 0.11, 0.3]:
        minus, plus = pc.combine(bsc(p))
        assert minus.shape == (2, 4) and plus.shape == (2, 8)
        assert map_error(minus) == pytest.approx(2 * p * (1 - p), abs=1e-15)
        assert map_error(plus) == pytest.approx(p, abs=1e-15)
    rng = np.random.default_rng(3)
    for W in [biawgn_channel(0.8, 16)[0], bsc(0.2), rng.random((2, 9)), [[0.5, 0.5, 0], [0, 0.5, 0.5]]]:
        W = np.asarray(W, dtype=float)
        W = W / W.sum(axis=1, keepdims=True)
        minus, plus = pc.combine(W)
        np.testing.assert_allclose(minus.sum(axis=1), [1, 1], atol=1e-14)
        np.testing.assert_allclose(plus.sum(axis=1), [1, 1], atol=1e-14)
        assert information(minus) + information(plus) == pytest.approx(2 * information(W), abs=1e-12)


def test_erasure_channel_bit_channels_and_their_numbering():
    # A binary erasure channel stays one: minus takes z to 2z - z^2, plus to z^2, and 3 cells keep
    # it whole. Bit channel i is made by the bits of i, the first level the most significant.
    z = np.array([0.5])
    for _ in range(3):
        z = np.column_stack([2 * z - z**2, z**2]).ravel()
    assert list(z[[1, 4]]) == [0.87890625, 0.68359375]
    for mu in [3, 8]:
        pe, mi = pc.bit_channels([[0.5, 0.5, 0], [0, 0.5, 0.5]], 3, mu)
        np.testing.assert_allclose(pe, z / 2, atol=1e-15)
        np.testing.assert_allclose(mi, 1 - z, atol=1e-12)


def test_what_it_returns():
    R = pc.construction(5, 2.0, 0.5, 8)
    frozen, order, pe = pc.polar_construction(5, 2.0, 0.5, 8)
    assert R["k"] == 16 and R["sigma"] == pytest.approx(1 / np.sqrt(10**0.2), rel=1e-15)
    assert sorted(order) == list(range(32))
    assert np.all(np.diff(pe[order]) >= 0)
    assert list(frozen) == sorted(order[16:])
    assert list(R["info"]) == sorted(order[:16])
    assert pe[R["info"]].max() <= pe[frozen].min()
    assert R["bound"] == pytest.approx(pe[R["info"]].sum(), rel=1e-15)
    assert frozen[0] == 0 and order[0] == 31
    assert list(pc.polar_construction(3, 2.0, 1.0, 8)[0]) == []


@pytest.mark.parametrize("args, message", [
    ((3, 2.0, 0.0, 8), "rate must be"),
    ((3, 2.0, 1.5, 8), "rate must be"),
    ((3, float("inf"), 0.5, 8), "design_snr_db"),
    ((-1, 2.0, 0.5, 8), "n must be"),
    ((3, 2.0, 0.5, 1), "mu must be"),
])
def test_bad_arguments(args, message):
    with pytest.raises(ValueError, match=message):
        pc.polar_construction(*args)


def test_the_script_prints_the_construction():
    out = subprocess.run([sys.executable, str(EXAMPLES / "polar_construction.py"), "4", "2", "0.5", "8"],
                         capture_output=True, text=True, check=True).stdout
    frozen = pc.polar_construction(4, 2.0, 0.5, 8)[0]
    assert "Polar code of length 2^4 = 16 with 8 information bits" in out
    assert "Frozen bit indices (0-based): " + " ".join(map(str, frozen)) in out


@pytest.mark.skipif(not os.environ.get("ORVANE_OCTAVE_CLI"),
                    reason="needs ORVANE_OCTAVE_CLI and ORVANE_OCTAVE_DIR (the folder of orvane.mex)")
def test_the_same_code_as_octave():
    # The same frozen set and order from Octave's polar_construction (1-based there), and the same
    # bounds to the bit from the same W. Each side sums its W in its own order, and the last bits
    # of a channel can tip a near tie of designs a few levels on, so the bounds are compared only
    # from one W.
    script = ('[f, o] = polar_construction (6, 1, 0.5, 16);'
              'printf ("%d ", f - 1); printf ("\\n"); printf ("%d ", o - 1); printf ("\\n");'
              'sigma = 1 / sqrt (2 * 0.5 * 10^(1 / 10)); P = biawgn_channel (sigma, 1024);'
              'z = (1:16) * orvane (P, 16);'
              'W = [accumarray(z\', P(1, :)\')\'; accumarray(z\', P(2, :)\')\'];'
              'printf ("%.17g ", W); printf ("\\n"); printf ("%.17g ", polar_bit_channels (W, 6, 16));')
    out = subprocess.run([os.environ["ORVANE_OCTAVE_CLI"], "--quiet", "--norc", "--no-history",
                          "--path", os.environ["ORVANE_OCTAVE_DIR"], "--path", str(EXAMPLES),
                          "--eval", script], capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    frozen, order, _ = pc.polar_construction(6, 1.0, 0.5, 16)
    assert [int(i) for i in lines[0].split()] == list(frozen)
    assert [int(i) for i in lines[1].split()] == list(order)
    W = np.array([float(x) for x in lines[2].split()]).reshape(2, -1, order="F")
    pe, _ = pc.bit_channels(W, 6, 16)
    assert [float(x) for x in lines[3].split()] == list(pe)
