#!/usr/bin/env python3
"""CPU seconds of one training episode of each learner, and what the
comparison's full run costs at that rate.

    bench/baselines/episode_cpu.py [--build DIR] [--td3-episodes 10] [--seeds 5] [--budget 6000]

CACLA: one run of key l (300 episodes) in a fresh workspace, its record's
cpu_seconds over 300. TD3: --td3-episodes learning episodes after the
warm-up of random ones (TD3's defaults), the CPU of those alone. Seed 1,
one thread each; the machine's other load shows in the figures.
"""

import argparse
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import arm_runs  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", help="build directory of the programs and module (default: the module's)")
    parser.add_argument("--td3-episodes", type=int, default=10)
    parser.add_argument("--seeds", type=int, default=5)
    parser.add_argument("--budget", type=int, default=6000)
    args = parser.parse_args()
    build = arm_runs.find_module(args.build)
    import cacla_run
    import td3

    settings = arm_runs.learner_settings(arm_runs.RECOMMENDED)
    with tempfile.TemporaryDirectory() as scratch:
        cacla = cacla_run.train(1, [arm_runs.RUN_EPISODES], arm_runs.RECOMMENDED, Path(scratch) / "workspace", build)
    cacla_episode = cacla["budgets"][0]["cpu_seconds"] / arm_runs.RUN_EPISODES
    warmup = td3.DEFAULTS["warmup_episodes"]
    run = td3.train(1, [warmup, warmup + args.td3_episodes], settings)
    first, last = run["budgets"]
    td3_warmup_episode = first["cpu_seconds"] / warmup
    td3_episode = (last["cpu_seconds"] - first["cpu_seconds"]) / args.td3_episodes
    steps = sum(e[3] for e in run["episodes"][warmup:]) / args.td3_episodes
    print(f"CACLA (key l): {cacla_episode * 1000:.1f} ms CPU an episode")
    print(f"TD3: {td3_episode * 1000:.0f} ms CPU a learning episode ({steps:.1f} steps, "
          f"{td3_episode / steps * 1000:.2f} ms a step); {td3_warmup_episode * 1000:.1f} ms a warm-up episode")
    cacla_total = args.seeds * args.budget * cacla_episode
    td3_total = args.seeds * (warmup * td3_warmup_episode + (args.budget - warmup) * td3_episode)
    print(f"{args.seeds} seeds x {args.budget} episodes: CACLA {cacla_total / 3600:.2f} h, "
          f"TD3 {td3_total / 3600:.2f} h of CPU (the greedy replays and the yardstick not counted)")


if __name__ == "__main__":
    main()
