#!/usr/bin/env python3
"""CACLA on the arm's task with the programs themselves: a fresh workspace
(groundlab-prepare workspace), runs of key l (groundlab run cacla-train,
300 episodes each) up to the largest budget, and at each budget key m's
greedy replay (groundlab run cacla-replay) beside the same nine episodes
stepped from Python with the trained actor (groundlab.load_actor), which
add what had moved at the end; the two must give the same rewards.

    cacla_run.py --seed S --budgets 300,600 [--learner FILE] --workspace DIR --out FILE

Run k of seed S trains with --seed 100 S + k (as bench/cacla_learning.sh
does), the replays with --seed 100 S. Budgets must be whole runs of key l.
The result file has the shape of td3.py's: every training episode (action,
location, reward sum, learning steps, from key l's records), and per
budget the nine greedy episodes and the CPU seconds of the training runs
so far (their records' cpu_seconds: the program's own work, its start and
the replays not counted).
"""

import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import arm_runs  # noqa: E402


def program(build, name):
    variable = {"groundlab": "GROUNDLAB_BINARY", "groundlab-prepare": "GROUNDLAB_PREPARE_BINARY"}[name]
    path = Path(os.environ.get(variable) or Path(build) / name)
    if not path.is_file():
        sys.exit(f"cacla_run: {path} is not built (build the programs, or set {variable})")
    return str(path)


def run(args, cwd, log, workspace=None):
    """Runs a program without input, its output appended to log; its last
    record in the workspace's results.jsonl (cwd's unless given)."""
    import groundlab

    with open(log, "a") as out:
        done = subprocess.run(args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
    record = groundlab.read_results(Path(workspace or cwd) / "results.jsonl")[-1]
    if done.returncode != 0 or record.get("status") != 0:
        sys.exit(f"cacla_run: {' '.join(args)} ended with status {done.returncode} (see {log})")
    return record


def train(seed, budgets, learner, workspace, build, progress=None):
    """The result dict (see the module's description)."""
    import groundlab

    budgets = sorted(set(int(b) for b in budgets))
    if any(b % arm_runs.RUN_EPISODES for b in budgets):
        raise ValueError(f"budgets must be whole runs of key l ({arm_runs.RUN_EPISODES} episodes)")
    workspace = Path(workspace)
    if workspace.exists():
        shutil.rmtree(workspace)
    workspace.parent.mkdir(parents=True, exist_ok=True)
    log = workspace.parent / (workspace.name + ".log")
    log.write_text("")
    run([program(build, "groundlab-prepare"), "workspace", str(workspace)], workspace.parent, log, workspace)
    learner = str(Path(learner).resolve())
    episodes, evaluations, cpu = [], [], 0.0
    for k in range(1, budgets[-1] // arm_runs.RUN_EPISODES + 1):
        record = run([program(build, "groundlab"), "--seed", str(100 * seed + k), "--learner", learner, "run",
                      "cacla-train"], workspace, log)
        figures = record["figures"]
        if len(figures["episode_rewards"]) != arm_runs.RUN_EPISODES:
            sys.exit(f"cacla_run: run {k} of seed {seed} recorded {len(figures['episode_rewards'])} episodes")
        episodes += [[a, l, r, n] for (a, l, r), n in zip(figures["episode_rewards"], figures["episode_steps"])]
        cpu += record["cpu_seconds"]
        if len(episodes) not in budgets:
            continue
        replay = run([program(build, "groundlab"), "--seed", str(100 * seed), "run", "cacla-replay"], workspace, log)
        actor = groundlab.load_actor(workspace)
        greedy = arm_runs.greedy_replay(actor, actor.settings)
        # Key m's record holds "%f" of each reward sum.
        mine = [f"{g['action']} {g['location']} {g['reward']:f}" for g in greedy]
        theirs = [f"{a} {l} {r:f}" for a, l, r in replay["figures"]["episode_rewards"]]
        touches = [g["touched"] for g in greedy[3:6]]
        if mine != theirs or touches != replay["figures"]["light_touches"]:
            sys.exit(f"cacla_run: the greedy episodes from Python differ from key m's record: {mine} / {theirs}")
        evaluations.append({"episodes": len(episodes), "cpu_seconds": cpu, "greedy": greedy})
        if progress:
            progress(f"cacla seed {seed}: {len(episodes)} episodes, {cpu:.1f} s CPU, greedy per step "
                     + " ".join(f"{g['per_step']:+.3f}" for g in greedy))
    settings = groundlab.load_actor(workspace).settings
    return {"learner": "cacla", "seed": seed, "settings": settings, "episodes": episodes, "budgets": evaluations}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--budgets", required=True, help="episode counts, whole runs of key l, e.g. 300,600")
    parser.add_argument("--learner", default=str(arm_runs.RECOMMENDED), help="learner settings file for key l")
    parser.add_argument("--workspace", required=True, help="the workspace to make (an existing one is replaced)")
    parser.add_argument("--build", help="build directory of the programs and module (default: the module's)")
    parser.add_argument("--out", required=True, help="result file (JSON)")
    args = parser.parse_args()
    build = arm_runs.find_module(args.build)
    budgets = [int(b) for b in args.budgets.split(",")]
    result = train(args.seed, budgets, args.learner, args.workspace, build,
                   progress=lambda line: print(line, flush=True))
    arm_runs.write_json(args.out, result)


if __name__ == "__main__":
    main()
