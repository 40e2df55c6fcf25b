"""A sweep of optimal quantizers of the binary-input AWGN channel over SNRs x K, on Dask distributed.

    python3 examples/sweep_dask.py                        # a LocalCluster of worker processes here
    python3 examples/sweep_dask.py tcp://scheduler:8786   # the cluster of a running scheduler
    python3 examples/sweep_dask.py --check ...            # also run it here, serially, and compare

Each (SNR, K) is one task, one design on one thread (orvane.design(..., threads=1)): a worker
process with one thread per task keeps its processor to itself, and many of them fill a machine,
or many machines, where one design on every thread of one machine cannot. A task is sent its
two numbers and builds its channel itself (N = 1024 fine outputs, 16 KB); it sends back mi and
the K + 1 cell boundaries, never the dense K x N quantizer. The task's code goes to the workers
by value (cloudpickle), so a worker needs only numpy, orvane and Dask installed, not this
folder. On a cluster of your own, start one single-threaded worker per processor:

    dask scheduler                                        # on one machine
    dask worker tcp://scheduler:8786 --nworkers auto --nthreads 1   # on each machine

--check runs the sweep here too, one design after another, and exits 1 unless every mi and
every boundary is the same, bit for bit (the design gives the same bits on any machine and any
thread count). From Python, sweep(snrs, ks, client) returns (mi, cells): mi[i, j] in bits for
snrs[i] (Es/N0 in dB, inputs +1 and -1, noise sigma = 1 / sqrt(2 10**(snr / 10))) and ks[j],
cells[i][j] its boundaries (0-based, cell z holding outputs cells[z] to cells[z+1] - 1); with
client None it runs here, serially.
"""

import argparse
import math
import sys

import cloudpickle
import numpy as np

import orvane
import biawgn

N = 1024

# The workers unpickle the task without this folder: its modules go with it.
cloudpickle.register_pickle_by_value(biawgn)
if __name__ != "__main__":
    cloudpickle.register_pickle_by_value(sys.modules[__name__])


def design(snr_db, k, n=N):
    """One task: the channel at Es/N0 = snr_db dB through n fine outputs and its best k cells,
    on one thread; (boundaries, mi)."""
    sigma = 1 / math.sqrt(2 * 10 ** (snr_db / 10))
    P, _ = biawgn.biawgn_channel(sigma, n)
    Q, mi = orvane.design(P, k, threads=1)
    return np.concatenate([[0], np.cumsum(Q.sum(axis=1))]).astype(np.int64), mi


def sweep(snrs, ks, client=None):
    """(mi, cells) for every pair of snrs and ks: on the client's cluster, or here with None."""
    pairs = [(s, k) for s in snrs for k in ks]
    if client is None:
        results = [design(s, k) for s, k in pairs]
    else:
        futures = client.map(design, [s for s, _ in pairs], [k for _, k in pairs], pure=False)
        results = client.gather(futures)
    mi = np.array([m for _, m in results]).reshape(len(snrs), len(ks))
    cells = [[results[i * len(ks) + j][0] for j in range(len(ks))] for i in range(len(snrs))]
    return mi, cells


def same(a, b):
    """Whether two sweeps' results are the same, bit for bit."""
    return a[0].tobytes() == b[0].tobytes() and all(
        np.array_equal(x, y) for row_a, row_b in zip(a[1], b[1]) for x, y in zip(row_a, row_b))


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scheduler", nargs="?",
                        help="a running scheduler's address (default: a LocalCluster here)")
    parser.add_argument("--workers", type=int, default=None,
                        help="worker processes of the LocalCluster (default: one per processor)")
    parser.add_argument("--snr", type=float, nargs="+", default=[0, 2, 4, 6, 8, 10],
                        help="Es/N0 in dB (default: 0 2 4 6 8 10)")
    parser.add_argument("--k", type=int, nargs="+", default=[2, 4, 8, 16],
                        help="cell counts (default: 2 4 8 16)")
    parser.add_argument("--check", action="store_true",
                        help="also run the sweep here, serially, and compare")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster
    if args.scheduler:
        client, cluster = Client(args.scheduler), None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        result = sweep(args.snr, args.k, client)
        workers = len(client.scheduler_info()["workers"])
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    mi = result[0]
    print(f"Optimal quantizers of the BI-AWGN channel (N = {N} fine outputs), on {workers} "
          f"Dask workers: I(X;Z) in bits")
    print("Es/N0 dB " + "".join(f"{f'K = {k}':>10}" for k in args.k))
    for i, snr in enumerate(args.snr):
        print(f"{snr:8.2f} " + "".join(f"{m:10.6f}" for m in mi[i]))
    if args.check:
        if not same(result, sweep(args.snr, args.k)):
            print("The cluster's results differ from a serial run.")
            return 1
        print("The same, bit for bit, as a serial run.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
