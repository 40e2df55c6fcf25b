"""examples/sweep_dask.py on a LocalCluster of worker processes: the same results as a serial run."""

import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"
SNRS, KS = [0.0, 3.0, 6.0], [2, 5]


@pytest.fixture(scope="module")
def cluster():
    from distributed import LocalCluster
    # The workers start with this process's sys.path: without the examples' folder on it, so
    # that they cannot import the examples and the task must reach them by value.
    saved = sys.path[:]
    sys.path[:] = [p for p in sys.path if pathlib.Path(p or ".").resolve() != EXAMPLES]
    try:
        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               dashboard_address=None)
    finally:
        sys.path[:] = saved
    with cluster:
        yield cluster


@pytest.fixture(scope="module")
def sweep_dask(cluster):
    sys.path.insert(0, str(EXAMPLES))
    import sweep_dask
    return sweep_dask


def test_the_cluster_gives_what_a_serial_run_gives(cluster, sweep_dask):
    from distributed import Client
    import orvane
    with Client(cluster) as client:
        there = sweep_dask.sweep(SNRS, KS, client)
        pids = client.run(os.getpid)
        paths = client.run(lambda: str(EXAMPLES) in sys.path)
    assert len(set(pids.values()) - {os.getpid()}) == 2
    assert not any(paths.values())
    here = sweep_dask.sweep(SNRS, KS)
    assert sweep_dask.same(there, here)
    assert there[0].shape == (3, 2) and np.all(np.diff(there[0], axis=0) > 0)
    # One entry against orvane called here, on every thread.
    P, _ = sweep_dask.biawgn.biawgn_channel(1 / np.sqrt(2 * 10**0.3), sweep_dask.N)
    Q, mi = orvane.design(P, 5)
    assert there[0][1, 1] == mi
    assert list(there[1][1][1]) == list(np.concatenate([[0], np.cumsum(Q.sum(axis=1))]))


def test_the_script_on_a_scheduler_s_address(cluster):
    out = subprocess.run([sys.executable, str(EXAMPLES / "sweep_dask.py"), cluster.scheduler_address,
                          "--snr", "1", "4", "--k", "3", "--check"],
                         capture_output=True, text=True, check=True).stdout
    assert "on 2 Dask workers" in out
    assert "The same, bit for bit, as a serial run." in out
