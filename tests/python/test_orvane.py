"""Tests of the Python module orvane, run with pytest against the installed module.

The shared table of gateway cases (run_cases.py) holds the gateway's own errors and answers bit
for bit against Octave; these tests hold what is Python's own: argument forms, thread counts,
the interpreter released during a design, Ctrl-C, the help text and the worked example.
"""

import doctest
import os
import pathlib
import pydoc
import re
import signal
import subprocess
import sys
import threading
import time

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


@pytest.mark.parametrize("P, K", [(awgn(20000, seed=6), 16), (awgn(20000), 256)],
                         ids=["table", "monotone"])
def test_a_design_beside_a_busy_python_thread_runs_as_fast_as_alone(P, K):
    # The poll takes the interpreter only once a signal came: a thread that holds it does not
    # hold the design up. (Taking it at every batch of rows, or every layer, each take waited
    # for the busy thread's switch interval: these designs ran about 2 and 4 times slower.)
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
    assert "design(P, K, *, threads=None)" in text
    for section in ("Parameters", "Returns", "Raises", "Examples"):
        assert section in text
    # Every identifier a Python call can raise is in the help, as in orvane.m's.
    helpfile = (ROOT / "src" / "mex" / "orvane.m").read_text()
    python_has_none = {"orvane:nargin", "orvane:tooManyOutputs", "orvane:notCompiled"}
    for identifier in set(re.findall(r"orvane:\w+", helpfile)) - python_has_none:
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
