"""groundlab.ArmEnv: episodes, spaces, independence, refusals."""

import gc
import os
import subprocess
import sys
import weakref
from pathlib import Path

import numpy as np
import pytest

import groundlab
from conftest import RECOMMENDED


def episode(env, policy, seed=None, options=None):
    """Observations, rewards and infos of one episode, the reset's first."""
    observation, info = env.reset(seed=seed, options=options)
    observations, rewards, infos = [observation], [], [info]
    while True:
        observation, reward, terminated, truncated, info = env.step(policy(observation))
        observations.append(observation)
        rewards.append(reward)
        infos.append(info)
        if terminated or truncated:
            return np.array(observations), np.array(rewards), infos


def random_policy(env):
    return lambda _: env.action_space.sample()


def test_a_seed_gives_its_episode_again():
    env = groundlab.ArmEnv(action="push", location="left")
    first = episode(env, random_policy(env), seed=11)
    other = episode(env, random_policy(env), seed=12)
    again = episode(env, random_policy(env), seed=11)
    np.testing.assert_array_equal(first[0], again[0])
    np.testing.assert_array_equal(first[1], again[1])
    assert first[2] == again[2]
    assert len(other[1]) != len(first[1]) or not np.array_equal(other[1], first[1])


@pytest.mark.parametrize("kind, budget", [("training", 75), ("replay", 100)])
def test_a_random_policy_ends_by_the_step_budget(kind, budget):
    env = groundlab.ArmEnv(action="touch", location="right", seed=5, episode=kind)
    for _ in range(3):
        _, rewards, infos = episode(env, random_policy(env))
        end = infos[-1]
        # Spoilt (something moved, a reward of exactly +-0.5) leaves at most 7 more steps.
        assert (end["ended"], end["steps"]) in [("budget", budget)] + [("spoilt", n) for n in range(1, budget)]
        assert end["steps"] == len(rewards)
        assert all(i["ended"] is None for i in infos[:-1])
        assert np.all((-1 <= rewards) & (rewards <= 1))


@pytest.mark.parametrize("learner, size", [(None, 12), (RECOMMENDED, 15)])
def test_the_spaces_hold_every_observation_and_action(learner, size):
    env = groundlab.ArmEnv(action="touch", location="middle", learner=learner, seed=2)
    assert env.observation_space.shape == (size,) and env.action_space.shape == (4,)
    for action in ("point", "touch", "push"):
        observations, _, _ = episode(env, random_policy(env), options={"action": action})
        assert observations.dtype == np.float64
        outside = [o for o in observations if not env.observation_space.contains(o)]
        assert not outside
    assert all(env.action_space.contains(env.action_space.sample()) for _ in range(100))
    assert not env.observation_space.contains(np.zeros(size))  # the bias is -1


def test_two_environments_interleaved_run_as_each_alone():
    def make(action, location, seed):
        env = groundlab.ArmEnv(action=action, location=location, episode="replay")
        env.reset(seed=seed)
        return env

    alone = []
    for args in [("push", "left", 1), ("touch", "right", 2)]:
        env = make(*args)
        alone.append([env.step(env.action_space.sample())[:2] for _ in range(100)])
        env.close()
    a, b = make("push", "left", 1), make("touch", "right", 2)
    together = [[], []]
    for _ in range(100):
        for env, out in zip((a, b), together):
            out.append(env.step(env.action_space.sample())[:2])
            env.render()  # costs no world time
    for one, other in zip(alone, together):
        np.testing.assert_array_equal([o for o, _ in one], [o for o, _ in other])
        assert [r for _, r in one] == [r for _, r in other]


@pytest.mark.parametrize("view", ["camera", "onlooker"])
def test_render_shows_the_arm_moving(view):
    env = groundlab.ArmEnv(action="push", location="right", view=view)
    env.reset()
    before = env.render()
    assert before.shape[2] == 3 and before.dtype == np.uint8 and before.std() > 0
    for _ in range(10):
        env.step(np.array([-1.0, 1.0, 0.0, -1.0]))
    after = env.render()
    assert after.shape == before.shape and not np.array_equal(before, after)
    np.testing.assert_array_equal(after, env.render())


def test_the_views_differ():
    pictures = []
    for view in ("camera", "onlooker"):
        env = groundlab.ArmEnv(view=view)
        env.reset()
        pictures.append(env.render())
    assert pictures[0].shape != pictures[1].shape or not np.array_equal(*pictures)


def test_options_name_the_command_of_the_next_episodes():
    env = groundlab.ArmEnv(action="point", location="left")
    observation, _ = env.reset(options={"action": "push", "location": "right"})
    # Location then action one-hot follow the four joints.
    assert list(observation[4:10]) == [0, 0, 1, 0, 0, 1]
    observation, _ = env.reset(options={"location": "middle"})
    assert list(observation[4:10]) == [0, 1, 0, 0, 0, 1]
    assert (env.action, env.location) == ("push", "middle")


def test_a_settings_dict_works_as_its_file(tmp_path):
    settings = {"state": "joints+hand-to-target", "min_step": 0.1, "action_scale": 0.2}
    path = tmp_path / "learner.json"
    path.write_text('{"state": "joints+hand-to-target", "min_step": 0.1, "action_scale": 0.2}')
    runs = []
    for learner in (settings, path, str(path)):
        env = groundlab.ArmEnv(learner=learner, seed=3)
        assert env.settings == {**groundlab.ArmEnv().settings, **settings}
        runs.append(episode(env, random_policy(env), seed=3)[1])
    np.testing.assert_array_equal(runs[0], runs[1])
    np.testing.assert_array_equal(runs[0], runs[2])


def test_the_world_goes_with_close_and_with_the_object():
    env = groundlab.ArmEnv()
    env.reset()
    env.close()
    env.close()
    assert env.closed
    for call in (env.reset, env.render, lambda: env.step(np.zeros(4))):
        with pytest.raises(RuntimeError, match="closed"):
            call()
    gone = weakref.ref(groundlab.ArmEnv())
    gc.collect()
    assert gone() is None


def test_the_spaces_are_gymnasiums_where_it_can_be_imported(tmp_path):
    # A stand-in gymnasium with a Box that keeps what it was given.
    (tmp_path / "gymnasium" / "spaces").mkdir(parents=True)
    (tmp_path / "gymnasium" / "__init__.py").write_text("")
    (tmp_path / "gymnasium" / "spaces" / "__init__.py").write_text(
        "class Box:\n"
        "    def __init__(self, low, high, shape=None, dtype=None, seed=None):\n"
        "        self.low, self.high, self.dtype = low, high, dtype\n"
        "    def seed(self, seed=None):\n"
        "        return [seed]\n")
    module = str(Path(groundlab.__file__).resolve().parents[1])
    code = ("import groundlab, numpy; e = groundlab.ArmEnv(learner={'state': 'joints+hand-to-target'})\n"
            "for s in (e.observation_space, e.action_space):\n"
            "    print(type(s).__module__, numpy.dtype(s.dtype), len(s.low), s.high[-1])")
    shown = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, capture_output=True, text=True, check=True,
                           env={**os.environ, "PYTHONPATH": os.pathsep.join([str(tmp_path), module])}).stdout
    assert shown.splitlines() == ["gymnasium.spaces float64 15 -1.0", "gymnasium.spaces float64 4 1.0"]
