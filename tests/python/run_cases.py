"""Runs the shared table of gateway cases through the Python module, writing a results file.

Run as: python run_cases.py <inputs> <results>, with <inputs> from `orvane_cases inputs`.

A case asking for both results is orvane.design(P, K); one asking for one result or none is
orvane.cells(P, K), whose boundaries give the one Qstar the gateway would fill. P and K are numpy
arrays of the case's shape, in Fortran order, complex where the case's are. A case Python has no
form for is written as skipped, with the reason: the count of arguments or results, sparse
arrays, classes that Python reads where the gateway refuses them, and what Python's conventions
refuse where the gateway reads it (a P of other than 2 rows, a K of several elements or not
whole). Errors are in Python's words: the check holds them to their identifiers.
"""

import struct
import sys

import numpy as np

import orvane


def number(hex_digits):
    return struct.unpack("<d", struct.pack("<Q", int(hex_digits, 16)))[0]


def hex_of(values):
    return ",".join(format(struct.unpack("<Q", struct.pack("<d", v))[0], "016x") for v in values)


def argument(field):
    """The array of one argument field, or the reason it has no Python form."""
    f = field.split(" ")
    cls, kind, m, n = f[0], f[1], int(f[2]), int(f[3])
    if cls != "double":
        return None, f"Python converts {cls} arrays to float64 where the gateway refuses them"
    if kind == "sparse":
        return None, "numpy has no sparse arrays"
    values = [number(h) for h in f[4].split(",")] if len(f) > 4 and f[4] else [0.0] * (m * n)
    a = np.array(values, dtype=np.float64).reshape((n, m)).T
    if kind == "complex":
        a = a + 1j
    return a, None


def slot(a):
    a = np.asarray(a, dtype=np.float64)
    if a.ndim == 0:
        a = a.reshape(1, 1)
    return f"{a.shape[0]}x{a.shape[1]}:" + hex_of(a.ravel(order="F"))


def quantizer(b, n):
    k = len(b) - 1
    q = np.zeros((k, n))
    for z in range(k):
        q[z, b[z] : b[z + 1]] = 1.0
    return q


def outcome(name, nlhs, fields):
    if len(fields) != 2:
        return "skipped\tPython counts the arguments itself"
    if nlhs > 2:
        return "skipped\tPython has no count of results"
    args = [argument(f) for f in fields]
    for _, why in args:
        if why:
            return "skipped\t" + why
    P, K = (a for a, _ in args)
    if not np.iscomplexobj(P) and P.shape[0] != 2:
        return "skipped\tPython takes P with exactly 2 rows"
    if K.size != 1:
        return "skipped\tPython takes K as one number"
    k = K.ravel()[0]
    if not np.iscomplexobj(K) and np.isfinite(k) and k != np.floor(k):
        return "skipped\tPython refuses a K that is not whole"
    K = k.item()  # a Python number, as Python calls pass K
    try:
        if nlhs == 2:
            q, mi = orvane.design(P, K)
            return "ok\t" + slot(q) + "\t" + slot(mi)
        return "ok\t" + slot(quantizer(orvane.cells(P, K), P.shape[1]))
    except Exception as e:
        identifier = getattr(e, "identifier", f"(no identifier: {type(e).__name__})")
        return f"error\t{identifier}\t{e}"


def main(inputs, results):
    with open(inputs, encoding="utf-8") as src, open(results, "w", encoding="utf-8") as out:
        for line in src:
            f = line.rstrip("\n").split("\t")
            out.write(f"{f[0]}\t{outcome(f[0], int(f[1]), f[2:])}\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
