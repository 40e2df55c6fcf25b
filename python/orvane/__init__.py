"""orvane: the optimal K-cell quantizer of a binary-input channel, exactly.

``Q, mi = orvane.design(P, K)`` groups the N outputs of a channel with a binary input X into K
cells, each a run of consecutive outputs, so that the mutual information I(X;Z) between X, taken
as equally likely to be 0 or 1, and the cell index Z is as large as possible. It gives the same
Q and the same bits of mi as ``[Qstar, mi] = orvane(P, K)`` in Octave or MATLAB, on every
machine and for every thread count. ``orvane.cells(P, K)`` gives the cell boundaries alone.

Errors are ``TypeError``, ``ValueError``, ``MemoryError`` and ``KeyboardInterrupt``; each
carries the plug-in's identifier (``"orvane:badP"`` and so on) as its ``identifier`` attribute.
"""

from fractions import Fraction

import numpy as np

from . import _orvane

__all__ = ["design", "cells", "sort"]
__version__ = "0.1.0"


def design(P, K, *, threads=None):
    """Optimal K-cell quantizer of a binary-input channel.

    Groups the N outputs of a channel with a binary input X into K cells, each a run of
    consecutive outputs, so that the mutual information I(X;Z) between X, taken as equally
    likely to be 0 or 1, and the cell index Z is as large as possible. The search is exact: a
    dynamic program over output positions. When the outputs are in likelihood-ratio order it
    runs in O(N K log N); in any other order it examines every cell, O(N^2 K). The interpreter
    is released while it runs, so other Python threads run (and design) meanwhile.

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
        ``OMP_NUM_THREADS`` or, by default, the processors the process may use (its affinity
        and its control group's CPU quota). A design starts no more than its size repays. The
        result is the same for every count.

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
        K >= N, I(X;Y) of the channel itself, again plus 1e-15 for each of the N cells.

    Raises
    ------
    TypeError
        ``orvane:badP``: P is not an array of real numbers (complex, strings and other objects
        included), or a masked array. ``orvane:badK``: K is not one whole number (a bool, a
        list or an array of several elements included). ``orvane:badThreads``: threads is not
        an integer. What a user's ``__array__`` raises comes through unchanged.
    ValueError
        ``orvane:badP``: P is not 2-D; P has more than 2147483647 columns, or other than 2
        rows; an entry is NaN, infinite or negative; the entries are so large that their sums
        overflow. ``orvane:badK``: K is NaN, not whole, or below 1 while K < N.
        ``orvane:badThreads``: threads below 1.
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
    return _orvane.design(P, K, threads)


def cells(P, K, *, threads=None):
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
    return _orvane.cells(P, K, threads)


def sort(P):
    """The outputs of a binary-input channel in likelihood-ratio order, for :func:`design`.

    Returns the columns of P in increasing order of the likelihood ratio ``P[0, y] / P[1, y]``,
    compared exactly (as the rational numbers the doubles are, never through a rounded
    quotient), by the same rule as ``orvane_sort`` in Octave and MATLAB:

    - outputs with ratio 0 (``P[0, y] == 0 < P[1, y]``) come first, outputs with ratio infinity
      (``P[1, y] == 0 < P[0, y]``) after every finite ratio;
    - outputs of equal ratio keep their order in P (the sort is stable);
    - outputs that never occur (``P[0, y] == P[1, y] == 0``) come last, in their order in P.

    For a binary input, among all deterministic quantizers of the N outputs into at most K
    cells, some best one has cells that are runs in likelihood-ratio order (Burshtein, Della
    Pietra, Kanevsky and Nadas, Annals of Statistics, 1992), so ``design(sort(P)[0], K)`` is an
    optimum over every quantizer, not only over runs of P's own order.

    Parameters
    ----------
    P : array_like, shape (M, N), M >= 2
        The channel, convertible to float64, entries finite and nonnegative; rows 0 and 1
        decide the order, further rows are carried along.

    Returns
    -------
    Ps : ndarray of float64, shape (M, N)
        ``P[:, order]``.
    order : ndarray of int64, shape (N,)
        A permutation of ``range(N)``. A design ``Qs`` of ``Ps`` maps back to P's outputs with
        ``Q[:, order] = Qs``.

    Raises
    ------
    TypeError
        P is not real.
    ValueError
        P has fewer than 2 rows or more than 2 dimensions, or an entry of its first two rows
        is NaN, infinite or negative (identifier ``"orvane:badP"``).

    Examples
    --------
    >>> import orvane
    >>> Ps, order = orvane.sort([[0.1, 0.4, 0.2, 0.3], [0.4, 0.1, 0.3, 0.2]])
    >>> order
    array([0, 2, 3, 1])
    """
    if np.iscomplexobj(P):
        _fail(TypeError, "orvane_sort: P must be a real double or single matrix with at least 2 rows")
    a = np.asarray(P, dtype=np.float64)
    if a.ndim != 2 or a.shape[0] < 2:
        _fail(ValueError, "orvane_sort: P must be a real double or single matrix with at least 2 rows")
    top, bottom = a[0], a[1]
    if not (np.isfinite(top).all() and np.isfinite(bottom).all()
            and (top >= 0).all() and (bottom >= 0).all()):
        _fail(ValueError, "orvane_sort: P(1:2,:) must be finite and nonnegative")
    live = np.flatnonzero((top != 0) | (bottom != 0))
    never = np.flatnonzero((top == 0) & (bottom == 0))
    # The rounded quotient never orders two outputs against their exact ratios (rounding is
    # monotone); it only ties some that differ. A stable sort by it, then each run of equal
    # quotients sorted again by the exact ratio, is the exact order.
    with np.errstate(divide="ignore", invalid="ignore"):
        q = np.where(bottom[live] == 0, np.inf, top[live] / bottom[live])
    by_quotient = np.argsort(q, kind="stable")
    live, q = live[by_quotient], q[by_quotient]
    start = 0
    while start < live.size:
        end = start + 1
        while end < live.size and q[end] == q[start]:
            end += 1
        if end - start > 1:
            run = list(live[start:end])
            run.sort(key=lambda y: (bottom[y] == 0,
                                    Fraction(top[y]) / Fraction(bottom[y]) if bottom[y] else 0))
            live[start:end] = run
        start = end
    order = np.concatenate([live, never]).astype(np.int64)
    return a[:, order], order


def _fail(kind, text):
    error = kind(text)
    error.identifier = "orvane:badP"
    raise error
