"""Tests of the Python module orvane, run with pytest against the installed module.

The shared table of gateway cases (run_cases.py) holds the gateway's own errors and answers bit
for bit against Octave; these tests hold what is Python's own: argument forms, thread counts,
the interpreter released during a design, Ctrl-C, the help text and the worked example; the sort
against its rule, the information of a grouping against exact arithmetic, the prior, and the
package itself.
"""

import doctest
import itertools
import os
import pathlib
import pydoc
import re
import signal
import subprocess
import sys
import tarfile
import threading
import time
import warnings
from decimal import Decimal, getcontext
from fractions import Fraction

import numpy as np
import pytest

import orvane

ROOT = pathlib.Path(__file__).resolve().parents[2]
P4 = [[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]]


def bits(x):
    return np.float64(x).tobytes()


def awgn(n, sigma=0.8, seed=None):
    """A channel in likelihood-ratio order (monotone path), or out of it when seeded (table path)."""
    y = np.linspace(-3, 3, n)
    p0 = np.exp(-0.5 * ((y - 1) / sigma) ** 2)
    P = np.vstack([p0, p0[::-1]]) / p0.sum()
    if seed is not None:
        P = P[:, np.random.default_rng(seed).permutation(n)]
    return P


def test_readme_example_from_a_fresh_interpreter():
    code = ("import orvane; Q, mi = orvane.design([[0.4, 0.3, 0.2, 0.1], [0.1, 0.2, 0.3, 0.4]], 2);"
            "print(Q.tolist(), round(mi, 4))")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "[[1.0, 1.0, 0.0, 0.0], [0.0, 0.0, 1.0, 1.0]] 0.1187"


def test_worked_example_prints_the_readme_table():
    out = subprocess.run([sys.executable, str(ROOT / "examples" / "biawgn.py")],
                         capture_output=True, text=True, check=True).stdout
    readme = (ROOT / "README.md").read_text()
    rows = re.findall(r"^ +\d+ +0\.\d{6} +0\.\d{6} +0\.\d{6}$", readme, re.M)
    assert len(rows) == 5
    for row in rows:
        assert row in out.splitlines()


def test_results_and_their_types():
    Q, mi = orvane.design(P4, 2)
    assert Q.dtype == np.float64 and Q.shape == (2, 4) and Q.flags.c_contiguous
    assert isinstance(mi, float)
    b = orvane.cells(P4, 2)
    assert b.dtype == np.int64 and b.tolist() == [0, 2, 4]
    # The identity of K >= N, from cells too.
    Q, mi_id = orvane.design(P4, 10**30)
    assert (Q == np.eye(4)).all() and mi_id > mi
    assert orvane.cells(P4, 7).tolist() == [0, 1, 2, 3, 4]


@pytest.mark.parametrize("form", [
    lambda P: P.tolist(),
    np.asfortranarray,
    lambda P: np.vstack([P[:, ::-1], P[:, ::-1]])[:2, ::-1],  # negative strides
    lambda P: np.repeat(P, 3, axis=1)[:, ::3],                # a strided view
    lambda P: P.astype(">f8"),                                # the other byte order
    lambda P: P.astype(np.float32),
    lambda P: (P * 1024).astype(np.int64),
    lambda P: (P * 1024).astype(np.uint16),
    lambda P: P.astype(np.float16),
    lambda P: P > 0.002,
], ids=["list", "fortran", "reversed", "strided", "big-endian", "float32", "int64", "uint16",
        "float16", "bool"])
def test_every_form_of_P_gives_the_bits_of_its_float64_values(form):
    P = awgn(300, seed=1)
    given = form(P)
    want_Q, want_mi = orvane.design(np.asarray(given, dtype=np.float64)[:2], 9)
    Q, mi = orvane.design(given, 9)
    assert (Q == want_Q).all() and bits(mi) == bits(want_mi)


@pytest.mark.parametrize("K, cells", [
    (3, 3), (3.0, 3), (np.int32(3), 3), (np.uint8(3), 3), (np.float32(3.0), 3), (np.array(2.0), 2),
    (np.array(2), 2), (float("inf"), 4), (10**40, 4),
])
def test_forms_of_K(K, cells):
    assert len(orvane.cells(P4, K)) == cells + 1


class Arrayish:
    """An object whose conversion to an array fails, as a user's own class may."""

    def __array__(self, dtype=None):
        raise ZeroDivisionError("the user's own error")


@pytest.mark.parametrize("P, K, kwargs, error, identifier, text", [
    (P4, 2, {"threads": 0}, ValueError, "orvane:badThreads", "threads must be at least 1."),
    (P4, 2, {"threads": -3}, ValueError, "orvane:badThreads", "threads must be at least 1."),
    (P4, 2, {"threads": 2.0}, TypeError, "orvane:badThreads", "threads must be an integer or None."),
    (P4, 2, {"threads": True}, TypeError, "orvane:badThreads", "threads must be an integer or None."),
    (P4, 9, {"threads": 0}, ValueError, "orvane:badThreads", "threads must be at least 1."),
    ([0.5, 0.5], 1, {}, ValueError, "orvane:badP", "P must be a 2-D array; it has 1 dimensions."),
    (np.ones((2, 2, 2)), 1, {}, ValueError, "orvane:badP", "P must be a 2-D array; it has 3 dimensions."),
    ([["a", "b"], ["c", "d"]], 1, {}, TypeError, "orvane:badP",
     "P must be a real array of numbers (float, integer or bool)."),
    (np.array([["1", "2"], ["3", "4"]], dtype=object), 1, {}, TypeError, "orvane:badP",
     "P must be a real array of numbers (float, integer or bool)."),
    (np.array(P4) + 1j, 1, {}, TypeError, "orvane:badP",
     "P must be a real array of numbers (float, integer or bool)."),
    (np.vstack([P4, P4]), 2, {}, ValueError, "orvane:badP",
     "P must have exactly 2 rows, one for each input; it has 4."),
    (np.array(P4).T, 1, {}, ValueError, "orvane:badP",
     "P must have exactly 2 rows, one for each input; it has 4. Its 2 columns may be the inputs: "
     "pass P.T."),
    ([[1.0, 2.0, 3.0]], 3, {}, ValueError, "orvane:badP",
     "P must have exactly 2 rows, one for each input; it has 1."),
    (np.ma.masked_array(P4, mask=[[0, 1, 0, 0], [0, 0, 0, 0]]), 2, {}, TypeError, "orvane:badP",
     "P must not be a masked array, whose mask orvane cannot honour: pass P.filled(0) to count "
     "masked outputs as never occurring, or P.data to use the values beneath."),
    (P4, None, {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, "2", {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, 2 + 0j, {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, True, {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, [2, 3], {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, np.array([2]), {}, TypeError, "orvane:badK", "K must be a whole number: an int, or a float with a whole value."),
    (P4, 2.9, {}, ValueError, "orvane:badK", "K must be a whole number, not 2.9."),
    (P4, np.float32(2.5), {}, ValueError, "orvane:badK", "K must be a whole number, not 2.5."),
    (P4, -10**30, {}, ValueError, "orvane:badK", "K must be at least 1."),
    # K's errors before P's shape, as in the plug-in.
    (np.ones((2, 2, 2)), float("nan"), {}, ValueError, "orvane:badK", "K must not be NaN."),
])
def test_errors(P, K, kwargs, error, identifier, text):
    for call in (orvane.design, orvane.cells):
        with pytest.raises(error) as e:
            call(P, K, **kwargs)
        assert str(e.value) == text and e.value.identifier == identifier


def test_what_converting_P_raises_comes_through_unchanged():
    with pytest.raises(ZeroDivisionError, match="the user's own error"):
        orvane.design(Arrayish(), 2)


def test_a_call_too_large_is_refused_before_anything_is_taken():
    # Out of likelihood-ratio order, N = 300000 into 150000 cells needs the table path's
    # 2 N K doubles: some 720 GB.
    with pytest.raises(MemoryError) as e:
        orvane.design(awgn(300000, seed=2), 150000)
    assert e.value.identifier == "orvane:tooLarge"
    assert re.fullmatch(r"This call needs \d+ bytes for N = 300000 and K = 150000, more than the "
                        r"\d+ bytes that .* leaves\.", str(e.value))


@pytest.mark.parametrize("P", [awgn(3000), awgn(1200, seed=3)], ids=["monotone", "table"])
def test_thread_counts_give_the_same_bits(P):
    Q, mi = orvane.design(P, 16, threads=1)
    b = orvane.cells(P, 16, threads=1)
    assert all(Q[z, b[z]:b[z + 1]].all() and Q[z].sum() == b[z + 1] - b[z] for z in range(16))
    for threads in (2, 3, 8, None):
        Qt, mit = orvane.design(P, 16, threads=threads)
        assert (Qt == Q).all() and bits(mit) == bits(mi)
        assert (orvane.cells(P, 16, threads=threads) == b).all()


def test_two_threads_design_at_once():
    P = awgn(6000, seed=4)
    spans, errors = [], []

    def work():
        try:
            start = time.perf_counter()
            orvane.design(P, 16, threads=1)
            spans.append((start, time.perf_counter()))
        except Exception as e:  # a failure shows below, not in a thread's traceback
            errors.append(e)

    workers = [threading.Thread(target=work) for _ in range(2)]
    for w in workers:
        w.start()
    # The interpreter is free while they design: this thread keeps running.
    laps = 0
    while any(w.is_alive() for w in workers):
        laps += 1
    for w in workers:
        w.join()
    assert not errors
    # Holding the interpreter, the second design could not even start before the first ended.
    (a0, a1), (b0, b1) = spans
    assert max(a0, b0) < min(a1, b1)
    assert laps > 1000


def test_ctrl_c_stops_a_long_design():
    # Some tens of seconds of work on one thread: N = 60000 out of order into 64 cells.
    code = ("import numpy as np, orvane, sys\n"
            "P = np.random.default_rng(5).random((2, 60000))\n"
            "print('designing', flush=True)\n"
            "try:\n"
            "    orvane.design(P, 64, threads=1)\n"
            "except KeyboardInterrupt:\n"
            "    print('interrupted', flush=True)\n")
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "designing\n"
        time.sleep(0.5)
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=20)
    finally:
        child.kill()
    assert out == "interrupted\n" and child.returncode == 0


def test_design_many_gives_each_design_as_its_own_call():
    channels = [awgn(3000), awgn(700, seed=6), np.array(P4), np.zeros((2, 0)), awgn(400)]
    Ks = [40, 9, 2, 3, 5]
    for threads in (1, 4, None):
        got = orvane.design_many(channels, Ks, threads=threads)
        assert len(got) == len(channels)
        for (Q, mi), P, K in zip(got, channels, Ks):
            Qw, miw = orvane.design(P, K)
            assert Q.shape == Qw.shape and (Q == Qw).all() and bits(mi) == bits(miw)
    # One K for all, and K as a numpy array of one for each.
    assert all((Q == orvane.design(P, 4)[0]).all()
               for (Q, _), P in zip(orvane.design_many(channels[:3], 4), channels[:3]))
    assert len(orvane.design_many(channels[:2], np.array([3, 4]))) == 2
    assert orvane.design_many([], 3) == []


@pytest.mark.parametrize("channels, K, error, identifier, text", [
    ([P4, [[1.0, -1.0], [1.0, 1.0]]], 1, ValueError, "orvane:badP",
     "channels[1]: P must hold finite, nonnegative probabilities."),
    ([P4, P4], [2, 2.5], ValueError, "orvane:badK", "channels[1]: K must be a whole number, not 2.5."),
    ([P4, P4], [2, 3, 4], ValueError, "orvane:badK",
     "K must be one whole number, or a sequence of one for each of the 2 channels."),
    (np.float64(3.0), 2, TypeError, "orvane:badBatch",
     "channels must be a sequence of channels (a list of 2 x N arrays)."),
    ("P4", 2, TypeError, "orvane:badBatch",
     "channels must be a sequence of channels (a list of 2 x N arrays)."),
])
def test_design_many_errors(channels, K, error, identifier, text):
    with pytest.raises(error) as e:
        orvane.design_many(channels, K)
    assert str(e.value) == text and e.value.identifier == identifier


def test_curve_gives_each_count_s_design():
    # Each count's mi as design gives it (the same bits where the cells agree), the cells as cells
    # gives them, with and without a prior, in order and out of it; counts from N on the
    # identity's.
    for P, Kmax, prior in [(awgn(2000), 30, None), (awgn(300, seed=3), 12, None),
                           (awgn(500), 9, (0.3, 0.7)), (np.array(P4), 6, None)]:
        mi_k, b = orvane.curve(P, Kmax, cells=True, prior=prior)
        assert mi_k.dtype == np.float64 and mi_k.shape == (Kmax,) and len(b) == Kmax
        assert (orvane.curve(P, Kmax, prior=prior, threads=3) == mi_k).all()
        for k in range(1, Kmax + 1):
            mi = orvane.design(P, k, prior=prior)[1]
            want = orvane.cells(P, k, prior=prior)
            assert b[k - 1].dtype == np.int64
            if np.array_equal(b[k - 1], want):
                assert bits(mi_k[k - 1]) == bits(mi)
            else:
                assert abs(mi_k[k - 1] - mi) <= 1e-12 * mi
                assert b[k - 1][0] == 0 and b[k - 1][-1] == P.shape[1] and len(b[k - 1]) == k + 1


@pytest.mark.parametrize("Kmax, kwargs, error, identifier", [
    (0, {}, ValueError, "orvane:badK"),
    (2.5, {}, ValueError, "orvane:badK"),
    (True, {}, TypeError, "orvane:badK"),
    ([2, 3], {}, TypeError, "orvane:badK"),
    (3, {"threads": 0}, ValueError, "orvane:badThreads"),
])
def test_curve_errors(Kmax, kwargs, error, identifier):
    with pytest.raises(error) as e:
        orvane.curve(P4, Kmax, **kwargs)
    assert e.value.identifier == identifier


def child_hears(code, signals, timeout=60):
    """Runs code in a fresh interpreter; once it prints 'designing' (after a pid line, when the
    design runs in a child it forks), sends each (delay, signal) in turn and returns the lines it
    printed after the last, with the seconds from that signal to its first line."""
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    try:
        target = child.pid
        line = child.stdout.readline()
        if line.strip().isdigit():  # the pid of the process that designs
            target = int(line)
            line = child.stdout.readline()
        assert line == "designing\n"
        for delay, sig in signals:
            time.sleep(delay)
            sent = time.perf_counter()
            os.kill(target, sig)
        first = child.stdout.readline()
        late = time.perf_counter() - sent
        rest, _ = child.communicate(timeout=timeout)
    finally:
        child.kill()
    return (first + rest).splitlines(), late


SORTED_10M = ("import numpy as np, orvane, os, signal, sys, threading\n"
              "y = np.linspace(-3, 3, 10 ** 7)\n"
              "p0 = np.exp(-0.5 * ((y - 1) / 0.8) ** 2)\n"
              "P = np.vstack([p0, p0[::-1]]) / p0.sum()\n")
DESIGN = ("try:\n"
          "    orvane.design(P, 3, threads=1)\n"
          "    print('finished', flush=True)\n"
          "except {caught} as e:\n"
          "    print('stopped', type(e).__name__, e.identifier, flush=True)\n")


def test_ctrl_c_ends_a_design_of_ten_million_outputs_at_once():
    # On one thread each of its two layers is some seconds of work: a stop waits for neither.
    code = SORTED_10M + "print('designing', flush=True)\n" + DESIGN.format(caught="KeyboardInterrupt")
    lines, late = child_hears(code, [(1.5, signal.SIGINT)])
    assert lines == ["stopped KeyboardInterrupt orvane:interrupted"]
    assert late < 0.5  # some milliseconds


def test_ctrl_c_reaches_a_child_forked_from_a_thread():
    # The child's main thread is the thread that forked, not the parent's main thread.
    code = (SORTED_10M +
            "def fork():\n"
            "    pid = os.fork()\n"
            "    if pid == 0:\n"
            "        print('designing', flush=True)\n"
            + "\n".join("        " + line for line in
                         DESIGN.format(caught="KeyboardInterrupt").splitlines()) + "\n"
            "        os._exit(0)\n"
            "    print(pid, flush=True)\n"
            "    os.waitpid(pid, 0)\n"
            "t = threading.Thread(target=fork)\n"
            "t.start()\n"
            "t.join()\n")
    lines, late = child_hears(code, [(1.5, signal.SIGINT)])
    assert lines == ["stopped KeyboardInterrupt orvane:interrupted"]
    assert late < 0.5


def test_a_handler_given_after_import_runs_during_a_design_and_may_stop_it():
    # The handler runs at the first signal and the design goes on; at the second it raises.
    code = (SORTED_10M +
            "class Enough(Exception):\n"
            "    pass\n"
            "seen = []\n"
            "def handler(signum, frame):\n"
            "    seen.append(signum)\n"
            "    print('handled', len(seen), flush=True)\n"
            "    if len(seen) == 2:\n"
            "        raise Enough()\n"
            "signal.signal(signal.SIGUSR1, handler)\n"
            "print('designing', flush=True)\n" + DESIGN.format(caught="Enough"))
    lines, late = child_hears(code, [(1.0, signal.SIGUSR1), (0.5, signal.SIGUSR1)])
    assert lines == ["handled 1", "handled 2", "stopped Enough orvane:interrupted"] or \
        lines == ["handled 2", "stopped Enough orvane:interrupted"]
    assert late < 0.5


@pytest.mark.parametrize("P, K", [(awgn(20000, seed=6), 16), (awgn(10 ** 6), 256)],
                         ids=["table", "penalty"])
def test_a_design_beside_a_busy_python_thread_runs_as_fast_as_alone(P, K):
    # The poll takes the interpreter only once a signal came: a thread that holds it does not
    # hold the design up. (Taking it at every batch of rows, or every layer, each take waited
    # for the busy thread's switch interval: such designs ran about 2 and 4 times slower.) The
    # designs take some tenths of a second: taking the interpreter back at the end of the call
    # waits one switch interval (5 ms) whatever the poll does.
    def best(runs):
        times = []
        for _ in range(runs):
            start = time.perf_counter()
            orvane.design(P, K, threads=1)
            times.append(time.perf_counter() - start)
        return min(times)

    alone = best(3)
    done = threading.Event()

    def spin():
        while not done.is_set():
            pass

    busy = threading.Thread(target=spin)
    busy.start()
    try:
        beside = best(3)
    finally:
        done.set()
        busy.join()
    assert beside < 1.3 * alone, (alone, beside)


def test_the_help_s_examples():
    assert doctest.testmod(orvane).failed == 0


def test_help_reads_like_the_plug_ins():
    text = pydoc.render_doc(orvane.design, renderer=pydoc.plaintext)
    assert re.search(r"design\(P: .+, K: .+, \*, threads: .+ = None, prior: .+ = None\)", text)
    for f in (orvane.design, orvane.cells, orvane.sort, orvane.information):
        doc = pydoc.render_doc(f, renderer=pydoc.plaintext)
        for section in ("Parameters", "Returns", "Raises", "Examples"):
            assert section in doc, (f.__name__, section)
    # Every identifier a Python design can raise is in its help, as in orvane.m's; those of the
    # information of a grouping in information's.
    helpfile = (ROOT / "src" / "mex" / "orvane.m").read_text()
    python_has_none = {"orvane:nargin", "orvane:tooManyOutputs", "orvane:notCompiled",
                       "orvane:extraRows"}
    information_only = {"orvane:badCells"}
    for identifier in set(re.findall(r"orvane:\w+", helpfile)) - python_has_none - information_only:
        assert identifier in text
    text = pydoc.render_doc(orvane.information, renderer=pydoc.plaintext)
    for identifier in information_only | {"orvane:badP", "orvane:badPrior"}:
        assert identifier in text


def test_sort_follows_the_rule_of_orvane_sort():
    # The fixture of orvane_sort.m's own tests, 0-based: ratio 0 first, infinity after every
    # finite ratio, equal ratios in P's order, outputs that never occur last; rows come along.
    P = np.array([[0, 1, 2, 0, 3, 1, 0, 2], [0, 2, 1, 5, 0, 2, 0, 4], [1, 2, 3, 4, 5, 6, 7, 8]],
                 dtype=float)
    Ps, order = orvane.sort(P)
    assert order.tolist() == [3, 1, 5, 7, 2, 4, 0, 6]
    assert (Ps == P[:, order]).all()
    # Ratios whose rounded quotients tie are still put in exact order.
    tiny = np.nextafter(1.0, 2.0)
    _, order = orvane.sort([[tiny, 1.0, 3.0], [1.0, 1.0, 3.0 * tiny]])
    assert order.tolist() == [2, 1, 0]
    with pytest.raises(ValueError) as e:
        orvane.sort([[1.0, -1.0], [1.0, 1.0]])
    assert e.value.identifier == "orvane:badP"


def partitions(items):
    if not items:
        yield []
        return
    first, rest = items[0], items[1:]
    for part in partitions(rest):
        yield [[first]] + part
        for i in range(len(part)):
            yield part[:i] + [[first] + part[i]] + part[i + 1:]


def test_sorted_design_is_best_over_every_quantizer():
    # Exhaustive search over every set partition of N <= 7 outputs into at most K cells finds
    # nothing better than orvane on the sorted channel.
    rng = np.random.default_rng(8)
    for trial in range(40):
        n = 3 + trial % 5
        P = rng.random((2, n)) * (rng.random((2, n)) > 0.2)
        k = 2 + trial % 3
        if k >= n:
            continue
        Ps, order = orvane.sort(P)
        Qs, mi = orvane.design(Ps, k)
        Q = np.zeros_like(Qs)
        Q[:, order] = Qs
        got = information(P, [list(np.flatnonzero(row)) for row in Q])
        assert abs(got - (mi - k * 1e-15)) < 1e-12
        best = max(information(P, part) for part in partitions(list(range(n))) if len(part) <= k)
        assert got >= best - 1e-12


def information(P, cells):
    total = 0.0
    for cell in cells:
        s0, s1 = P[0, cell].sum(), P[1, cell].sum()
        for s in (s0, s1):
            if s > 0:
                total += 0.5 * s * np.log2(2 * s / (s0 + s1))
    return total


# ---- The sort ----------------------------------------------------------------------------------

def rule_order(P):
    """The order by the rule itself, in exact rationals: Python's sort is stable."""
    a, b = np.asarray(P, dtype=np.float64)[:2]
    live = [y for y in range(a.size) if a[y] != 0 or b[y] != 0]
    never = [y for y in range(a.size) if a[y] == 0 and b[y] == 0]
    live.sort(key=lambda y: (1, 0) if b[y] == 0 else (0, Fraction(a[y]) / Fraction(b[y])))
    return live + never


def adversarial(rng, n):
    """Ratios 1 / (3 + k ulp), which differ but whose rounded quotients tie, mixed with random
    outputs, zeros in either row, outputs that never occur, each scaled by its own power of two
    from the subnormal to the huge."""
    b = 3.0 + rng.integers(0, 40, n) * np.spacing(3.0)
    P = np.hstack([np.vstack([np.ones(n), b]), rng.random((2, n)), np.zeros((2, 2))])
    P[rng.random(P.shape) < 0.1] = 0.0
    e = np.tile(rng.integers(-1070, 1000, P.shape[1]), (2, 1))
    # Some outputs with each row scaled on its own: ratios from 2^-2000 to 2^2000.
    some = rng.random(P.shape[1]) < 0.2
    e[:, some] = rng.integers(-1070, 1000, (2, int(some.sum())))
    return (P * np.exp2(e))[:, rng.permutation(P.shape[1])]


def test_sort_matches_the_rule_on_random_and_adversarial_channels():
    rng = np.random.default_rng(21)
    for trial in range(80):
        n = int(rng.integers(0, 200))
        P = adversarial(rng, n) if trial % 2 else rng.random((2, n)) * (rng.random((2, n)) > 0.1)
        Ps, order = orvane.sort(P)
        assert order.dtype == np.int64 and Ps.dtype == np.float64
        assert order.tolist() == rule_order(P), trial
        assert (Ps == P[:, order]).all()


def test_sort_reads_every_form_of_P_and_carries_every_row():
    P = np.array([[0, 1, 2, 0, 3, 1, 0, 2], [0, 2, 1, 5, 0, 2, 0, 4], [1, 2, 3, 4, 5, 6, 7, 8]])
    want = [3, 1, 5, 7, 2, 4, 0, 6]
    for form in (P.tolist(), P.astype(np.int8), P.astype(np.uint64), P.astype(np.float32),
                 P.astype(np.float16), P.astype(">f8"), np.asfortranarray(P.astype(float)),
                 np.repeat(P, 2, axis=1)[:, ::2]):
        Ps, order = orvane.sort(form)
        assert order.tolist() == want
        assert Ps.shape == (3, 8) and (Ps == P[:, want]).all()
    Ps, order = orvane.sort(P > 1)
    assert order.tolist() == rule_order(P > 1) and (Ps == (P > 1)[:, order]).all()
    Ps, order = orvane.sort(np.zeros((2, 0)))
    assert Ps.shape == (2, 0) and order.shape == (0,)


def test_sort_leaks_no_warning_on_subnormal_and_huge_rows():
    tiny, huge = 5e-324, 1.7e308
    P = np.array([[tiny, huge, 1.0, tiny, 0.0], [huge, tiny, 0.0, tiny, tiny]])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        _, order = orvane.sort(P)
    assert order.tolist() == [4, 0, 3, 1, 2]


@pytest.mark.parametrize("P, error, text", [
    ([[1.0, -1.0], [1.0, 1.0]], ValueError, "The first two rows of P must be finite and nonnegative."),
    ([[1.0, np.nan], [1.0, 1.0]], ValueError, "The first two rows of P must be finite and nonnegative."),
    ([[1.0, 2.0, 3.0]], ValueError, "P must have at least 2 rows, one for each input; it has 1."),
    (np.ones((2, 2, 2)), ValueError, "P must be a 2-D array; it has 3 dimensions."),
    ([0.5, 0.5], ValueError, "P must be a 2-D array; it has 1 dimensions."),
    (np.ones((2, 2)) + 1j, TypeError,
     "P must be a real array of numbers (float, integer or bool) with at least 2 rows."),
    ([["a", "b"], ["c", "d"]], TypeError,
     "P must be a real array of numbers (float, integer or bool) with at least 2 rows."),
    (np.ma.masked_array(np.ones((2, 2))), TypeError,
     "P must not be a masked array, whose mask orvane cannot honour: pass P.filled(0) to count "
     "masked outputs as never occurring, or P.data to use the values beneath."),
])
def test_sort_errors(P, error, text):
    with pytest.raises(error) as e:
        orvane.sort(P)
    assert str(e.value) == text and e.value.identifier == "orvane:badP"


# ---- The information of a grouping and the prior ----------------------------------------------

getcontext().prec = 60
LN2 = Decimal(2).ln()


def exact_information(P, cells, prior=(0.5, 0.5)):
    """I(X;Z) in bits from the definition, in exact rationals and 60-digit logarithms."""
    q0, q1 = Fraction(prior[0]), Fraction(prior[1])
    p = (q0 / (q0 + q1), q1 / (q0 + q1))
    total = Decimal(0)
    for z in range(len(cells) - 1):
        s = [sum((Fraction(v) for v in P[x][cells[z]:cells[z + 1]]), Fraction(0)) for x in (0, 1)]
        m = p[0] * s[0] + p[1] * s[1]
        for x in (0, 1):
            if p[x] and s[x]:
                total += decimal(p[x] * s[x]) * decimal(s[x] / m).ln()
    return total / LN2


def decimal(f):
    return Decimal(f.numerator) / Decimal(f.denominator)


def nearly_uninformative(rng, n, spread=1e-7):
    p0 = rng.random(n)
    p0 /= p0.sum()
    return orvane.sort(np.vstack([p0, p0 * (1 + spread * rng.standard_normal(n))]))[0]


def test_information_is_accurate_even_where_the_rows_nearly_agree():
    rng = np.random.default_rng(31)
    priors = [None, (0.3, 0.7), (1.0, 3.0), (1e-9, 1.0), (1.0, 0.0)]
    for trial in range(60):
        n = int(rng.integers(2, 40))
        spread = [1e-7, 1e-4, 1.0][trial % 3]
        P = nearly_uninformative(rng, n, spread) if spread < 1 else rng.random((2, n))
        k = int(rng.integers(1, n + 1))
        cells = np.sort(np.concatenate([[0, n], rng.integers(0, n + 1, k - 1)]))
        prior = priors[trial % len(priors)]
        want = exact_information(P, cells, prior or (0.5, 0.5))
        got = orvane.information(P, cells, prior)
        assert abs(Decimal(got) - want) <= Decimal("1e-12") * want + Decimal("1e-300"), trial


def test_the_design_s_promise_on_nearly_uninformative_channels():
    # The cost table's rounding bounds the loss in the channel's weight, not relative to the
    # best: some groupings lose a large share of so little information, never more than
    # 1.5e-16 times the weight.
    rng = np.random.default_rng(32)
    worst = 0.0
    for trial in range(40):
        n = int(rng.integers(5, 10))
        P = nearly_uninformative(rng, n)
        k = 2 + trial % 3
        b = orvane.cells(P, k)
        got = exact_information(P, b)
        best = max(exact_information(P, [0, *c, n])
                   for c in itertools.combinations(range(1, n), k - 1))
        assert best - got <= Decimal("1.5e-16") * Decimal(P.sum())
        worst = max(worst, float((best - got) / best))
    assert worst > 1e-3  # the share lost is far above the 1e-12 of informative channels


def test_a_prior_designs_the_joint_weights():
    rng = np.random.default_rng(33)
    for trial in range(30):
        n = int(rng.integers(3, 9))
        P = orvane.sort(rng.random((2, n)))[0]
        prior = (float(rng.random()), float(rng.random()))
        k = 2 + trial % 2
        if k >= n:
            continue
        Q, mi = orvane.design(P, k, prior=prior)
        b = orvane.cells(P, k, prior=prior)
        assert all(Q[z, b[z]:b[z + 1]].all() for z in range(k))
        # mi is information's, and no split into runs does better under the prior.
        assert bits(mi) == bits(orvane.information(P, b, prior))
        best = max(exact_information(P, [0, *c, n], prior)
                   for c in itertools.combinations(range(1, n), k - 1))
        assert Decimal(mi) >= best * (1 - Decimal("1e-12"))
    # Equally likely inputs: the design without a prior, bit for bit; the prior is relative to
    # its sum; a prior with K >= N measures the identity.
    P = awgn(500, seed=6)
    assert (orvane.design(P, 7, prior=(0.5, 0.5))[0] == orvane.design(P, 7)[0]).all()
    assert (orvane.cells(P, 7, prior=(2, 2)) == orvane.cells(P, 7)).all()
    assert bits(orvane.design(P, 7, prior=(1, 3))[1]) == bits(orvane.design(P, 7, prior=(0.25, 0.75))[1])
    assert orvane.design(P4, 9, prior=(0.3, 0.7))[1] == orvane.information(P4, [0, 1, 2, 3, 4], (0.3, 0.7))
    # A channel far outside the weights the 1e-15 of a cell suits is designed as its scaled self.
    Q, mi = orvane.design(P, 7, prior=(0.3, 0.7))
    Qs, mis = orvane.design(np.ldexp(P, -1000), 7, prior=(0.3, 0.7))
    assert (Qs == Q).all() and bits(np.ldexp(mis, 1000)) == bits(mi)


@pytest.mark.parametrize("cells, prior, error, identifier", [
    ([0, 2, 5], None, ValueError, "orvane:badCells"),
    ([1, 4], None, ValueError, "orvane:badCells"),
    ([0, 3, 2, 4], None, ValueError, "orvane:badCells"),
    ([0, 1.5, 4], None, ValueError, "orvane:badCells"),
    ([[0, 4]], None, ValueError, "orvane:badCells"),
    ([], None, ValueError, "orvane:badCells"),
    (["0", "4"], None, TypeError, "orvane:badCells"),
    ([True, False], None, TypeError, "orvane:badCells"),
    ([0, 4], (1.0,), TypeError, "orvane:badPrior"),
    ([0, 4], "ab", TypeError, "orvane:badPrior"),
    ([0, 4], (0.0, 0.0), ValueError, "orvane:badPrior"),
    ([0, 4], (-0.5, 1.5), ValueError, "orvane:badPrior"),
    ([0, 4], (np.inf, 1.0), ValueError, "orvane:badPrior"),
    ([0, 4], (np.nan, 1.0), ValueError, "orvane:badPrior"),
])
def test_information_errors(cells, prior, error, identifier):
    with pytest.raises(error) as e:
        orvane.information(P4, cells, prior)
    assert e.value.identifier == identifier
    if identifier == "orvane:badPrior":
        for call in (orvane.design, orvane.cells):
            with pytest.raises(error) as e:
                call(P4, 2, prior=prior)
            assert e.value.identifier == identifier


# ---- The package -------------------------------------------------------------------------------

def test_the_package_carries_its_type_hints():
    folder = pathlib.Path(orvane.__file__).parent
    assert (folder / "py.typed").is_file() and (folder / "_orvane.pyi").is_file()
    for f in (orvane.design, orvane.cells, orvane.sort, orvane.information):
        assert "return" in f.__annotations__ and "P" in f.__annotations__


@pytest.mark.skipif("ORVANE_SDIST" not in os.environ, reason="no sdist named (ORVANE_SDIST)")
def test_the_sdist_holds_what_a_build_reads():
    with tarfile.open(os.environ["ORVANE_SDIST"]) as sdist:
        names = {name.split("/", 1)[1] for name in sdist.getnames() if "/" in name}
    needed = {"pyproject.toml", "meson.build", "README.md", "src/unit_sources.txt",
              "python/orvane_module.cpp", "python/orvane/__init__.py", "python/orvane/py.typed",
              "python/orvane/_orvane.pyi"}
    for line in (ROOT / "src" / "unit_sources.txt").read_text().splitlines():
        if line and not line.startswith("#"):
            needed.add(line)
    if (ROOT / "LICENSE").exists():
        needed.add("LICENSE")
    for folder in ("src/design", "src/platform", "src/mmatrix"):
        needed |= {str(h.relative_to(ROOT)) for h in (ROOT / folder).glob("*.h")}
    assert not needed - names
