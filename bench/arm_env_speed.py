#!/usr/bin/env python3
"""Steps per second of the arm's task from Python (groundlab.ArmEnv, a loop
that steps one fixed action) against the task's own C++ loop
(bench/arm_task_bench.cpp), over the same episodes: the nine commands of a
replay, each a fresh scene and 100 greedy steps, every value of the action
A / 100 for A in 0 (the arm stays), 5 (it moves every step) and 50 (it runs
into its joints' limits within a few steps). "whole" counts the resets'
time too, "steps" the steps' alone. Both sides count the process's CPU
time, as Google Benchmark does, so that other work on the machine weighs
little; the figures are the medians of the repeats.

    PYTHONPATH=BUILD/python /usr/bin/python3 bench/arm_env_speed.py BUILD [--repeats N]

BUILD is a Release build with the benchmarks (GROUNDLAB_BENCH=ON) and the
module.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

# OpenBLAS's threads gain nothing here and would spin beside the loop: one
# thread, set before NumPy loads it (the C++ benchmark inherits it).
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

import groundlab  # noqa: E402

COMMANDS = [(a, l) for a in ("point", "touch", "push") for l in ("left", "middle", "right")]
ACTIONS = (0, 5, 50)


def python_rates(value, repeats):
    """Median steps per second over the repeats: (whole, steps only)."""
    env = groundlab.ArmEnv(episode="replay")
    action = np.full(4, value / 100.0)
    whole, steps_only = [], []
    for _ in range(repeats):
        steps, stepping = 0, 0.0
        started = time.process_time()
        for a, l in COMMANDS:
            env.reset(options={"action": a, "location": l})
            before = time.process_time()
            while True:
                _, _, terminated, truncated, _ = env.step(action)
                steps += 1
                if terminated or truncated:
                    break
            stepping += time.process_time() - before
        whole.append(steps / (time.process_time() - started))
        steps_only.append(steps / stepping)
    env.close()
    return statistics.median(whole), statistics.median(steps_only)


def cpp_rates(build, repeats):
    """{(name, A): steps per second} of the C++ loop, medians of the repeats."""
    out = subprocess.run(
        [str(build / "bench" / "arm_task_bench"), "--benchmark_format=json",
         f"--benchmark_repetitions={repeats}", "--benchmark_report_aggregates_only=true"],
        check=True, capture_output=True, text=True).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name, arg = b["run_name"].split("/")
            rates[(name, int(arg))] = b["items_per_second"]
    return rates


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()
    cpp = cpp_rates(args.build, args.repeats)
    print("| action | C++ whole, steps/s | Python whole | ratio | C++ steps only | Python steps only | ratio |")
    print("|---|---|---|---|---|---|---|")
    for value in ACTIONS:
        whole, steps = python_rates(value, args.repeats)
        cw, cs = cpp[("whole", value)], cpp[("steps", value)]
        print(f"| {value / 100:.2f} | {cw:.0f} | {whole:.0f} | {whole / cw:.2f} | {cs:.0f} | {steps:.0f} | {steps / cs:.2f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
