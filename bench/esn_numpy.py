#!/usr/bin/python3
"""A straightforward NumPy echo state network doing the same steps as
esn::run and esn::train (one matrix-vector step per time step, states
recorded before each step, output weights by an SVD pseudo-inverse with the
tolerance S[0] * 2^-53 * m, the state record written as "%+.25f " text),
timed on the sizes of bench/esn_bench.cpp.

    bench/esn_numpy.py [path/to/esn_bench]

With the path of the built esn_bench (Release) it also runs that, on the
same sizes, and prints how many times faster each operation is there.
"""
import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

rng = np.random.default_rng(7)


def make_net(N, L, K, radius, in_scale, out_scale):
    W = np.zeros((N, N))
    cells = int(np.ceil(N * N * 0.2))
    flat = rng.choice(N * N, cells, replace=False)
    W.flat[flat] = rng.uniform(-0.5, 0.5, cells)
    W *= radius / max(abs(np.linalg.eigvals(W)))
    W_in = rng.uniform(-in_scale, in_scale, (N, K))
    W_out = rng.uniform(-out_scale, out_scale, (L, N))
    return {"W": W, "W_in": W_in, "W_out": W_out, "x": np.zeros(N), "y": np.zeros(L)}


def sequences(K, L, T):
    U = rng.uniform(-1, 1, (K, T))
    D = np.zeros((L, T))
    D[rng.integers(0, L, T), np.arange(T)] = 1.0
    return U, D


def run(net, U, D, T, path):
    W, W_in, W_out = net["W"], net["W_in"], net["W_out"]
    x, y = net["x"], net["y"]
    outputs = np.zeros((W_out.shape[0], T))
    states = np.zeros((W.shape[0], T))
    for t in range(T):
        outputs[:, t] = y
        states[:, t] = x
        x = W @ x
        x = x + W_in @ U[:, t]
        y = W_out @ x
    net["x"], net["y"] = x, y
    with open(path, "w") as f:
        np.savetxt(f, states, fmt="%+.25f ", delimiter="", newline="\n")
        f.write("\n")
    return outputs


def pseudo_inverse(A):
    m = A.shape[0]
    U, s, Vt = np.linalg.svd(A, full_matrices=False)
    tol = s[0] * 2.0 ** -53 * m
    s_inv = np.where(s > tol, 1.0 / s, 0.0)
    return Vt.T @ np.diag(s_inv) @ U.T


def train(net, U, D, washout):
    W, W_in, W_out = net["W"], net["W_in"], net["W_out"]
    x, y = net["x"], net["y"]
    T = D.shape[1]
    M = T - washout
    X = np.zeros((W.shape[0], M))
    Dw = np.zeros((W_out.shape[0], M))
    for t in range(T):
        if t >= washout:
            X[:, t - washout] = x
            Dw[:, t - washout] = D[:, t]
        x = W @ x
        x = x + W_in @ U[:, t]
        y = W_out @ x
    net["x"], net["y"] = x, y
    P = pseudo_inverse(X.T.copy())
    net["W_out"] = Dw @ P.T


def best_of(fn, min_time, min_repeats=3):
    times = []
    start = time.perf_counter()
    while len(times) < min_repeats or time.perf_counter() - start < min_time:
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def numpy_times():
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        N, K, L, T = 50, 90, 9, 64800
        net = make_net(N, L, K, 0.907, 1.0, 1.0)
        U, D = sequences(K, L, T)
        path = os.path.join(tmp, "states.txt")
        results["run 50/90/9/64800"] = best_of(lambda: run(net, U, D, T, path), 2.0, 2)
    for (N, K, L, T) in [(20, 40, 3, 900), (50, 1390, 3, 151)]:
        net = make_net(N, L, K, 0.9, 0.5, 0.5)
        U, D = sequences(K, L, T)
        results[f"train {N}/{K}/{L}/{T}"] = best_of(lambda: train(net, U, D, 0), 1.0)
    return results


def ours(bench_path):
    """Median real time per call of each esn_bench benchmark, in seconds."""
    out = subprocess.run([bench_path, "--benchmark_format=json", "--benchmark_repetitions=3",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    results = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        # "BM_esn_train/20/40/3/900/min_time:1.000/real_time" -> "train 20/40/3/900"
        parts = [p for p in b["run_name"].split("/") if p.isdigit()]
        if b["run_name"].startswith("BM_esn_run"):
            key = "run 50/90/9/64800"
        else:
            key = "train " + "/".join(parts)
        results[key] = b["real_time"] * scale[b["time_unit"]]
    return results


def main():
    theirs = numpy_times()
    mine = ours(sys.argv[1]) if len(sys.argv) > 1 else {}
    print(f"{'operation':28s} {'numpy s':>10s} {'ours s':>10s} {'ratio':>8s}")
    for key, t in theirs.items():
        o = mine.get(key)
        if o is None:
            print(f"{key:28s} {t:10.4f}")
        else:
            print(f"{key:28s} {t:10.4f} {o:10.4f} {t / o:8.1f}")


if __name__ == "__main__":
    main()
