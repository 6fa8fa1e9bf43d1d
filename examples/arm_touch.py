#!/usr/bin/env python3
"""The arm's task from Python: a random policy and the trained actor of a
workspace touch the object in the middle of the table, each for one greedy
episode of 100 steps, their reward per step beside the yardstick's (what a
perfect actor heading for the best posture earns); the last picture of the
right camera is saved as a PNG.

    python3 examples/arm_touch.py [WORKSPACE] [--picture FILE]

WORKSPACE holds the actor key l trained (scripts/demo leaves one in
demo-workspace); without one only the random policy runs.
"""

import argparse
import tempfile
from pathlib import Path

import find_groundlab  # noqa: F401  (makes the next import work from the source folder)
import groundlab


def run_episode(env, policy):
    """One episode: the reward of every step, and the last step's info."""
    observation, _ = env.reset(options={"action": "touch", "location": "middle"})
    rewards = []
    while True:
        observation, reward, terminated, truncated, info = env.step(policy(observation))
        rewards.append(reward)
        if terminated or truncated:
            return rewards, info


def main():
    parser = argparse.ArgumentParser(description="A random policy and a trained actor touching, from Python.")
    parser.add_argument("workspace", nargs="?", help="a workspace where key l trained the actor")
    parser.add_argument("--picture", default=str(Path(tempfile.gettempdir()) / "arm_touch.png"),
                        help="where the camera's last picture goes (default: %(default)s)")
    args = parser.parse_args()

    actor = groundlab.load_actor(args.workspace) if args.workspace else None
    settings = actor.settings if actor else None  # the settings the actor was trained with
    env = groundlab.ArmEnv(action="touch", location="middle", learner=settings, seed=1, episode="replay")

    # The yardstick's figure is a reward per step over the same greedy episode.
    yardstick = groundlab.arm_oracle(learner=settings, episodes=1, seed=1)["touch-middle"]["greedy"]
    runs = {"random policy": run_episode(env, lambda _: env.action_space.sample())}
    if actor:
        runs["trained actor"] = run_episode(env, actor)
    groundlab.write_png(args.picture, env.render())
    env.close()

    print("touch middle, the reward of every 10th step (the yardstick: a perfect actor's reward per step)")
    print("step  " + "".join(f"{name:>15s}" for name in runs) + f"{'yardstick':>15s}")
    for step in range(9, 100, 10):
        print(f"{step + 1:4d}  " + "".join(f"{rewards[step]:+15.3f}" for rewards, _ in runs.values()) +
              f"{yardstick:+15.3f}")
    print("per step" + "".join(f"{sum(rewards) / len(rewards):+13.3f}  " for rewards, _ in runs.values()) +
          f"{yardstick:+13.3f}")
    for name, (_, info) in runs.items():
        moved = " and ".join(what.replace("_", " ") for what in ("target_moved", "others_moved") if info[what])
        print(f"{name}: the hand ends {info['hand_to_target']:.3f} m from the target; {moved or 'nothing moved'}")
    print(f"the camera's last picture: {args.picture}")


if __name__ == "__main__":
    main()
