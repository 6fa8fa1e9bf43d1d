"""The module against the programs on workspaces they trained: the greedy
episodes of key m, groundlab-replay's distances and the yardstick."""

import re

import numpy as np
import pytest

import groundlab
from conftest import COMMANDS, program, run

pytestmark = pytest.mark.end_to_end


def greedy_episodes(workspace):
    """Key m's nine episodes from Python: per episode the reward sum, the
    info of every step."""
    actor = groundlab.load_actor(workspace)
    episodes = []
    with groundlab.ArmEnv(learner=actor.settings, episode="replay") as env:
        for action, location in COMMANDS:
            observation, _ = env.reset(options={"action": action, "location": location})
            rewards, infos = [], []
            while True:
                observation, reward, terminated, truncated, info = env.step(actor(observation))
                rewards.append(reward)
                infos.append(info)
                if terminated or truncated:
                    break
            total = 0.0
            for r in rewards:  # in step order, as the task sums them
                total += r
            episodes.append((total, infos))
    return episodes


def test_greedy_episodes_give_key_ms_record(trained_workspace):
    episodes = greedy_episodes(trained_workspace)
    record = [r for r in groundlab.read_results(trained_workspace / "results.jsonl") if r["key"] == "m"][-1]
    # The record holds action, location and reward sum as "%f" wrote it.
    assert [f"{k // 3} {k % 3} {total:f}" for k, (total, _) in enumerate(episodes)] == [
        f"{a} {l} {s:f}" for a, l, s in record["figures"]["episode_rewards"]]
    assert all(len(infos) == 100 and infos[-1]["ended"] == "budget" for _, infos in episodes)
    touches = [any(i["touched"] for i in infos) for _, infos in episodes[3:6]]
    assert touches == record["figures"]["light_touches"]


def test_steps_report_what_the_observation_and_the_film_see(trained_workspace):
    actor = groundlab.load_actor(trained_workspace)
    env = groundlab.ArmEnv(learner=actor.settings, episode="replay")
    finals = []
    for action, location in COMMANDS:
        observation, info = env.reset(options={"action": action, "location": location})
        while True:
            if env.observation_size == 15:
                # The state's target-minus-hand part is what the info measures.
                assert info["hand_to_target"] == pytest.approx(np.linalg.norm(observation[11:14]), rel=1e-12)
            observation, _, terminated, truncated, info = env.step(actor(observation))
            if terminated or truncated:
                break
        finals.append(info)
    # groundlab-replay ends each episode's line with the objects that moved, or "none".
    moved = re.findall(r"moved (\S+)$", (trained_workspace / "replay.out").read_text(), re.M)
    assert [m != "none" for m in moved] == [i["target_moved"] or i["others_moved"] for i in finals]


def test_yardstick_gives_the_figures_groundlab_prepare_records(trained_workspace):
    run([program("groundlab-prepare"), "arm-oracle", "--seed", "4", "--episodes", "1"], cwd=trained_workspace)
    record = groundlab.read_results(trained_workspace / "results.jsonl")[-1]
    assert record["experiment"] == "arm-oracle"
    figures = {k: v for k, v in record["figures"].items() if k != "shapes"}
    stored = groundlab.load_actor(trained_workspace).settings
    assert groundlab.arm_oracle(learner=stored, episodes=1, seed=4) == figures
