"""orvane: the optimal K-cell quantizer of a binary-input channel, exactly.

``Q, mi = orvane.design(P, K)`` groups the N outputs of a channel with a binary input X into K
cells, each a run of consecutive outputs, so that the mutual information I(X;Z) between X, taken
as equally likely to be 0 or 1 (or distributed as ``prior=(p0, p1)``), and the cell index Z is as
large as possible. It gives the same Q and the same bits of mi as ``[Qstar, mi] = orvane(P, K)``
in Octave or MATLAB, on every machine and for every thread count. ``orvane.cells(P, K)`` gives
the cell boundaries alone, ``orvane.curve(P, Kmax)`` the best information of every K up to Kmax
from one search, ``orvane.design_many(channels, K)`` many designs at once, ``orvane.sort(P)`` puts any channel in likelihood-ratio order (where
runs are the best of all quantizers) and ``orvane.information(P, cells, prior)`` measures
I(X;Z) of a grouping, free of the cancellation of nearly uninformative channels.

Threads: a design runs on ``threads`` threads if given, else ``ORVANE_NUM_THREADS``, else
``OMP_NUM_THREADS`` (positive integers; other values are ignored), else on no more threads than
the processors this process may use (its affinity and its control group's CPU quota) that other
work leaves idle; never on more than 256, and on one when its work is too small to repay a
second. The result is the same for every count.

Errors are ``TypeError``, ``ValueError``, ``MemoryError`` and ``KeyboardInterrupt``; each
carries the plug-in's identifier (``"orvane:badP"`` and so on) as its ``identifier`` attribute.
"""

from __future__ import annotations

from typing import List, Optional, Sequence, SupportsIndex, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _orvane

__all__ = ["design", "cells", "curve", "design_many", "sort", "information"]
__version__ = "0.1.0"

#: K: a whole number, as an int, a numpy integer or a float with a whole value.
CellCount = Union[SupportsIndex, float]
#: The input's distribution (p0, p1): two finite, nonnegative numbers, not both 0.
Prior = Optional[Sequence[float]]


def design(P: npt.ArrayLike, K: CellCount, *, threads: Optional[int] = None,
           prior: Prior = None) -> Tuple[npt.NDArray[np.float64], float]:
    """Optimal K-cell quantizer of a binary-input channel.

    Groups the N outputs of a channel with a binary input X into K cells, each a run of
    consecutive outputs, so that the mutual information I(X;Z) between X, taken as equally
    likely to be 0 or 1 (or distributed as ``prior``), and the cell index Z is as large as
    possible. The search is exact. When the outputs are in likelihood-ratio order it takes a few
    passes over the outputs whatever K is (a penalty per cell, searched until the best grouping
    has K cells), or, for the fewest cells, a dynamic program in O(N K log N); in any other order
    it examines every cell, O(N^2 K). The interpreter is released while it runs, so other Python
    threads run (and design) meanwhile.

    For outputs in likelihood-ratio order the grouping is optimal: its information is within
    1e-12 (relative) of the best wherever the information is well above the rounding of the
    channel's weight (about 1e-16 times the sum of P's entries). Below that (a nearly
    uninformative channel, rows that differ by some 1e-7 of their size) the rounding of the
    cell costs bounds the loss in that weight instead: the grouping's information is within
    about 1.5e-16 times the sum of P's entries of the best, which may be a large share of so
    little (21% has been seen), and mi may be off by as much. :func:`information` measures any
    grouping without that error.

    Parameters
    ----------
    P : array_like of float, int or bool, shape (2, N)
        The channel, in C or Fortran order or any strides: ``P[0, y]`` is the probability of
        output y when the input is 0, ``P[1, y]`` when it is 1 (an N x 2 array is refused, with
        the advice to pass ``P.T``). Only its two rows are converted to float64, and only once
        its shape has been checked. Entries must be finite and nonnegative; the rows need not sum
        to 1 (nothing is normalised). Cells are runs of consecutive columns, so put the outputs
        in the order in which they may be grouped: likelihood-ratio order,
        ``P[0, y] / P[1, y]`` rising or falling along the columns.
    K : int
        Number of cells: an int, a numpy integer, or a float with a whole value (2.0); 2.9 is
        refused, not truncated.
    threads : int, optional
        Threads the design may run on (at least 1), in place of ``ORVANE_NUM_THREADS``,
        ``OMP_NUM_THREADS`` or, by default, no more than the processors this process may use
        (its affinity and its control group's CPU quota) that other work leaves idle. A design
        starts no more than its size repays, and never more than 256. The result is the same
        for every count.
    prior : pair of float, optional
        The input's distribution ``(p0, p1)``, two finite, nonnegative numbers, not both 0,
        taken relative to their sum; None (the default) for equally likely inputs. The design
        is then that of the joint weights ``p0 * P[0]`` and ``p1 * P[1]`` (the best grouping for
        I(X;Z) under the prior), and ``(0.5, 0.5)`` gives the Q of no prior, bit for bit.

    Returns
    -------
    Q : ndarray of float64, shape (K, N)
        0s and 1s: ``Q[z, y]`` is 1 when output y lies in cell z. Every column holds exactly one
        1; cell 0 starts at output 0, each next cell where the one before it ends. Of groupings
        whose computed information ties exactly, the one whose last cells start earliest is
        returned. When K >= N, the N x N identity: every output a cell of its own.
    mi : float
        I(X;Z) in bits, plus 1e-15 for each cell (every cell's cost carries it): the costs of
        the chosen cells, each from sums over its outputs in order, added cell by cell. When
        K >= N, I(X;Y) of the channel itself, again plus 1e-15 for each of the N cells. With a
        prior, I(X;Z) under that prior exactly as :func:`information` gives it for Q's cells:
        no 1e-15, and no cancellation.

    Raises
    ------
    TypeError
        ``orvane:badP``: P is not an array of real numbers (complex, strings and other objects
        included), or a masked array. ``orvane:badK``: K is not one whole number (a bool, a
        list or an array of several elements included). ``orvane:badThreads``: threads is not
        an integer. ``orvane:badPrior``: prior is not a pair of numbers. What a user's
        ``__array__`` raises comes through unchanged.
    ValueError
        ``orvane:badP``: P is not 2-D; P has more than 2147483647 columns, or other than 2
        rows; an entry is NaN, infinite or negative; the entries are so large that their sums
        overflow. ``orvane:badK``: K is NaN, not whole, or below 1 while K < N.
        ``orvane:badThreads``: threads below 1. ``orvane:badPrior``: an element of prior is
        NaN, infinite or negative, or both are 0.
    MemoryError
        ``orvane:tooLarge``: the storage the call needs for this N and K is more than the
        process can still take (the message gives the bytes and names the limit), checked
        before the design takes any. ``orvane:outOfMemory``: memory ran out during the call.
    KeyboardInterrupt
        ``orvane:interrupted``: Ctrl-C during a design in the main thread (the thread that
        forked, in a forked child); it stops within about 0.1 s, having released all it took.
        Whatever another signal's handler raises during a design ends it the same way, with
        ``identifier`` added.
    RuntimeError
        ``orvane:internal``: a failure inside the C++ run-time library (a bug: please report).

    See Also
    --------
    cells : the cell boundaries alone, without the dense Q.
    curve : the best information of every K up to some largest, from one search.
    sort : the outputs in likelihood-ratio order, where runs are the best of all quantizers.
    information : I(X;Z) of any grouping, for any prior.

    Examples
    --------
    >>> import orvane
    >>> Q, mi = orvane.design([[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]], 2)
    >>> Q
    array([[1., 1., 0., 0.],
           [0., 0., 1., 1.]])
    >>> round(mi, 4)
    0.1187
    >>> orvane.design([[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]], 4)[0].shape
    (4, 4)
    """
    return _orvane.design(P, K, threads, prior)


def cells(P: npt.ArrayLike, K: CellCount, *, threads: Optional[int] = None,
          prior: Prior = None) -> npt.NDArray[np.int64]:
    """Cell boundaries of the optimal K-cell quantizer of a binary-input channel.

    The design of :func:`design`, answered by where its cells start, so that a large design
    need not build the dense K x N quantizer.

    Parameters
    ----------
    P : array_like of float, int or bool, shape (2, N)
        The channel, as for :func:`design`.
    K : int
        Number of cells, as for :func:`design`.
    threads : int, optional
        Threads the design runs on, as for :func:`design`.
    prior : pair of float, optional
        The input's distribution, as for :func:`design`.

    Returns
    -------
    b : ndarray of int64, shape (K + 1,)
        ``b[0] = 0``, ``b[K] = N``, increasing: cell z holds outputs ``b[z]`` to ``b[z+1] - 1``,
        that is ``P[:, b[z]:b[z+1]]``. When K >= N, ``0, 1, ..., N``.

    Raises
    ------
    TypeError, ValueError, MemoryError, KeyboardInterrupt, RuntimeError
        As for :func:`design`.

    Examples
    --------
    >>> import orvane
    >>> orvane.cells([[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]], 2)
    array([0, 2, 4])
    """
    return _orvane.cells(P, K, threads, prior)


def curve(P: npt.ArrayLike, Kmax: CellCount, *, cells: bool = False,
          threads: Optional[int] = None, prior: Prior = None
          ) -> Union[npt.NDArray[np.float64],
                     Tuple[npt.NDArray[np.float64], List[npt.NDArray[np.int64]]]]:
    """The best information of every count of cells up to Kmax, from one search.

    ``mi_k[k - 1]`` is the mi of ``design(P, k)`` for every k = 1..Kmax: a layered dynamic
    program whose band is not cut, so that the best grouping of every count comes out of the
    search for Kmax, in about the time of that dynamic program's design of Kmax cells alone (in
    O(N Kmax log N) for outputs in likelihood-ratio order, O(N^2 Kmax) in any other order). For
    one large count :func:`design` is faster: it searches a penalty per cell instead. To choose
    K, say, where the curve flattens out. For outputs in likelihood-ratio order the curve is concave in k (the quadrangle
    inequality). The interpreter is released while it runs.

    Parameters
    ----------
    P : array_like of float, int or bool, shape (2, N)
        The channel, as for :func:`design`.
    Kmax : int
        The most cells, at least 1, a whole number as for :func:`design`'s K.
    cells : bool, optional
        Also return each count's boundaries.
    threads : int, optional
        Threads the search runs on, as for :func:`design`.
    prior : pair of float, optional
        The input's distribution, as for :func:`design`.

    Returns
    -------
    mi_k : ndarray of float64, shape (Kmax,)
        ``mi_k[k - 1]``: the mi of the best grouping of k cells, as :func:`design` computes it
        from those cells (the same bits where its cells are design's, else, at near ties, within
        1e-12 relative). For k >= N every output is a cell of its own, as in :func:`design`.
    b : list of ndarray of int64, only with ``cells=True``
        ``b[k - 1]`` the k + 1 boundaries of count k's grouping, as :func:`cells` gives them
        (``0, 1, ..., N`` for k >= N).

    Raises
    ------
    TypeError, ValueError, MemoryError, KeyboardInterrupt, RuntimeError
        As for :func:`design`, Kmax in K's place (``orvane:badK`` for Kmax below 1). The size
        check counts each layer's arg max, kept packed (about Kmax N / 4 bytes).

    Examples
    --------
    >>> import orvane
    >>> P = [[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]]
    >>> mi_k = orvane.curve(P, 3)
    >>> bool(mi_k[1] == orvane.design(P, 2)[1])
    True
    >>> orvane.curve(P, 3, cells=True)[1][1]
    array([0, 2, 4])
    """
    return _orvane.curve(P, Kmax, threads, prior, bool(cells))


def design_many(channels: Sequence[npt.ArrayLike], K: Union[CellCount, Sequence[CellCount]], *,
                threads: Optional[int] = None) -> List[Tuple[npt.NDArray[np.float64], float]]:
    """Optimal quantizers of many channels at once.

    Designs every channel as :func:`design` does, each with its own K: the i-th result is
    ``design(channels[i], K[i])``, bit for bit. The designs are independent and run side by side,
    each on one thread, as many at once as ``threads`` allows (by default the rule of
    :func:`design`): a polar-code construction, thousands of designs of some thousand outputs
    each, keeps every core busy this way where one design at a time cannot. The interpreter is
    released while they run.

    Parameters
    ----------
    channels : sequence of array_like, each shape (2, N_i)
        The channels, each as :func:`design` takes P.
    K : int, or sequence of int
        The cells of every design: one whole number for all, or one for each channel.
    threads : int, optional
        The most designs that run at once (at least 1).

    Returns
    -------
    list of (Q, mi)
        One ``(Q, mi)`` pair for each channel, in order, as :func:`design` returns them.

    Raises
    ------
    TypeError, ValueError, MemoryError, KeyboardInterrupt, RuntimeError
        As for :func:`design`, each naming the channel it is about (``"channels[2]: P must hold
        finite, nonnegative probabilities."``); ``orvane:badBatch`` (TypeError) when channels is
        not a sequence; ``orvane:badK`` (ValueError) when K is a sequence of another length than
        channels. The size check covers every result and the designs that run at once.

    Examples
    --------
    >>> import orvane
    >>> P = [[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]]
    >>> [mi for _, mi in orvane.design_many([P, P], [2, 3])] == [orvane.design(P, 2)[1],
    ...                                                         orvane.design(P, 3)[1]]
    True
    """
    return _orvane.design_many(channels, K, threads)


def sort(P: npt.ArrayLike) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.int64]]:
    """The outputs of a binary-input channel in likelihood-ratio order, for :func:`design`.

    Returns the columns of P in increasing order of the likelihood ratio ``P[0, y] / P[1, y]``,
    compared exactly (as the cross products of the doubles, never through a rounded quotient),
    by the same rule as ``orvane_sort`` in Octave and MATLAB, with the same compiled sort:

    - outputs with ratio 0 (``P[0, y] == 0 < P[1, y]``) come first, outputs with ratio infinity
      (``P[1, y] == 0 < P[0, y]``) after every finite ratio;
    - outputs of equal ratio keep their order in P (the sort is stable);
    - outputs that never occur (``P[0, y] == P[1, y] == 0``) come last, in their order in P.

    It takes O(N log N) comparisons and releases the interpreter while it runs. For a binary
    input, among all deterministic quantizers of the N outputs into at most K cells, some best
    one has cells that are runs in likelihood-ratio order (Burshtein, Della Pietra, Kanevsky and
    Nadas, Annals of Statistics, 1992), so ``design(sort(P)[0], K)`` is an optimum over every
    quantizer, not only over runs of P's own order.

    Parameters
    ----------
    P : array_like of float, int or bool, shape (M, N), M >= 2
        The channel: rows 0 and 1 decide the order, and their entries must be finite and
        nonnegative; further rows are carried along unchecked.

    Returns
    -------
    Ps : ndarray of float64, shape (M, N)
        ``P[:, order]`` as float64, every row, in Fortran (column) order as orvane_sort lays it
        out.
    order : ndarray of int64, shape (N,)
        A permutation of ``range(N)``. A design ``Qs`` of ``Ps`` maps back to P's outputs with
        ``Q[:, order] = Qs``.

    Raises
    ------
    TypeError
        ``orvane:badP``: P is not an array of real numbers (complex, strings and other objects
        included), or a masked array.
    ValueError
        ``orvane:badP``: P is not 2-D, has fewer than 2 rows, or more than 2147483647 rows or
        columns; an entry of its first two rows is NaN, infinite or negative.
    MemoryError
        ``orvane:tooLarge``: the sort's storage (Ps included) is more than the process can
        still take, checked before it starts. ``orvane:outOfMemory``: memory ran out.

    Examples
    --------
    >>> import orvane
    >>> Ps, order = orvane.sort([[0.1, 0.4, 0.2, 0.3], [0.4, 0.1, 0.3, 0.2]])
    >>> order
    array([0, 2, 3, 1])
    """
    return _orvane.sort(P)


def information(P: npt.ArrayLike, cells: npt.ArrayLike, prior: Prior = None) -> float:
    """The mutual information I(X;Z) of a grouping of a channel's outputs, for an input prior.

    Cell z holds outputs ``cells[z]`` to ``cells[z+1] - 1``, as :func:`cells` gives them; X is
    distributed as ``prior`` (equally likely by default). The information is the sum over cells
    z and inputs x of ``p_x s_x(z) log2(s_x(z) / (p0 s0(z) + p1 s1(z)))``, with ``s_x(z)`` the
    sum of ``P[x]`` over the cell: I(X;Z) in bits when P's rows sum to 1. It is computed free of
    cancellation (compensated sums, the cell's ``s0 - s1`` among them, and each cell's
    information as a sum of nonnegative terms), so it is within 1e-12 (relative) of the exact
    value even for a channel whose rows differ by 1e-7, where the cost table's sum (the mi of
    :func:`design` without a prior) loses most of its digits. No 1e-15 is added for a cell.

    Parameters
    ----------
    P : array_like of float, int or bool, shape (2, N)
        The channel, as for :func:`design`.
    cells : array_like of int, shape (K + 1,)
        The cell boundaries: ``cells[0] == 0``, ``cells[K] == N``, never decreasing (an empty
        cell counts 0), whole numbers as ints or floats.
    prior : pair of float, optional
        The input's distribution ``(p0, p1)``, taken relative to the sum; None for ``(0.5, 0.5)``.

    Returns
    -------
    mi : float
        I(X;Z) in bits.

    Raises
    ------
    TypeError
        ``orvane:badP`` as for :func:`design`; ``orvane:badCells``: cells is not an array of
        numbers; ``orvane:badPrior``: prior is not a pair of numbers.
    ValueError
        ``orvane:badP`` as for :func:`design`; ``orvane:badCells``: cells is not 1-D, does not
        run from 0 to N, decreases or holds a fraction; ``orvane:badPrior``: an element of prior
        is NaN, infinite or negative, or both are 0.

    Examples
    --------
    >>> import orvane
    >>> P = [[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]]
    >>> round(orvane.information(P, [0, 2, 4]), 4)
    0.1187
    >>> round(orvane.information(P, orvane.cells(P, 2, prior=(0.3, 0.7)), prior=(0.3, 0.7)), 4)
    0.1002
    """
    return _orvane.information(P, cells, prior)
